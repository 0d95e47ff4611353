#pragma once
// The document forms object's named statements, each with its SQL and variables, made once per
// object from the statement tables "docformz" (docformz_statements.cc) and "docformz kinds"
// (docformz_kind_statements.cc) and the shared value statements and lookups (server/forms);
// checked against the schema by server/tests' statement check.
// They follow the object's current session.
#include <vector>

#include "platform/db/query.h"
#include "server/docformz/docformz_kind_statements.h"
#include "server/docformz/docformz_permission_statements.h"
#include "server/forms/document_statements.h"
#include "server/forms/kind_lookups.h"
#include "server/forms/navigator_statements.h"
#include "server/forms/value_statements.h"
#include "server/forms/xml_statements.h"

namespace talvex::docformz {

struct DocFormzStatements {
  DocFormzStatements();

  // Every statement of the object: the table's, the kinds', then the shared ones.
  std::vector<db::Query*> All();
  // Points every statement at `session`.
  void PointAt(db::Session* session);

  // A property's kind, calculation script and path (DOCPROP_ID).
  db::Query qDocFGetKindTypeByPropID;
  // A property's values of one repeat, in plural order: v, and v_up and v_down when the value
  // has its upper and lower parts (DOCUMENT_ID, DOCPROP_ID, REPEAT).
  db::Query qDocFGetValuesList;
  // The targets of a document's references by a property that are not deleted: their ids,
  // names and kinds' names, newest first (DOCUMENT_ID, DOCPROP_ID; any repeat).
  db::Query qDocFGetRefValuesList;
  // A property's values of one repeat (DOCUMENT_ID, DOCPROP_ID, REPEAT).
  db::Query qDocFDeleteValues;
  // One value part (MULTI) of plural PLURAL with its text DOC_PROP_VALUE.
  db::Query qDocFInsertValue;
  // The empty value (multi 0, plural 0) of a property of one repeat that has no value there.
  db::Query QDocFInsertNULLValue;
  // A document's reference by a property to DOCTARGET_ID, of one repeat.
  db::Query qDocFDeleteRefValues;
  // Every reference of a document by a property, of one repeat.
  db::Query qDocFDeletePropRefValues;
  // The status of a name (STATUS_NAME) among the 'Doc_EventKind' entries of access type 1.
  db::Query qDocFGetStatusByName;
  // Links an ordinary document (DOCUMENT_ID) to its formalized one (DOCFORMZ_ID; NULL unlinks).
  db::Query qDocFUpdateRootDocument;
  // A document's events, current and past, oldest first: contact, event_date, event
  // (DOCUMENT_ID).
  db::Query qDocFGetHistory;
  // The documents of DOCKIND_ID whose current status is not deleted: document_id, doc_descr.
  db::Query qDocFBrGetDocumentsList;
  // document_id and the COLUMNS text of the documents of the DOCUMENTS list.
  db::Query qDocFBrGetViewValues;
  // The same from the view VDOC, ordered by COL.
  db::Query qDocFTextSort;

  KindStatements kinds;  // the design of document kinds
  forms::ValueStatements values;  // qDocFInsertRefValue, qDocFDeleteCalcValues
  forms::LookupStatements lookups;  // units, the schema and kinds, shared with the kernel
  // Creation, the card, the formalized document of a document, the deletion of never-saved
  // documents and the calculation functions, shared with the kernel.
  forms::DocumentStatements documents;
  // The navigator, the property lists and the kinds a reference allows, shared with the kernel.
  forms::NavigatorStatements navigator;
  // Permissions: status transfers, the folders below a kind, the copy of a role's.
  PermissionStatements permissions;
  // The XML exchange's protocols, shared with the kernel.
  forms::XmlStatements xml;
};

}  // namespace talvex::docformz
