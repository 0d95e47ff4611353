#pragma once
// The statements on formalized documents that the kernel and the document forms object both
// run: creation, the card's read, the formalized document of an ordinary one, the deletion of
// never-saved documents and the calculation functions of a kind. Each object embeds one set in
// its own statements (so they follow its current session); the table "forms documents" is
// checked against the schema by server/tests' statement check.
#include <vector>

#include "platform/db/query.h"

namespace talvex::forms {

struct DocumentStatements {
  DocumentStatements();

  // Every statement of the set.
  std::vector<db::Query*> All();

  // A new never-saved document "/\" of DOCKIND_ID; its id into DOCUMENT_ID.
  db::Query qDocFInsertDocument;
  // A document's name, kind and the kind's names (DOCUMENT_ID).
  db::Query qDocFGetDocInfo;
  // The formalized document of DOCUMENT_ID and its kind.
  db::Query qDocFGetFormzDocumentID;
  // The never-saved documents "/\" among DOC_LIST, an integer array's text ("{1,2}").
  db::Query qDeleteDocumentsNoSaved;
  // The calculation functions (kind 19 with a script) of DOCKIND_ID and every kind below it in
  // 'Doc_Kind' that the user may read.
  db::Query QGetFunctionList;
};

}  // namespace talvex::forms
