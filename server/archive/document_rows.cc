#include "server/archive/document_rows.h"

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::archive {
namespace {

using db::otInteger;

const db::StatementSet kDocumentRows("archive documents", {
    {"UpdateDocKind",
     "update documents_tree set dockind_id = :DOCKIND_ID WHERE document_id = :DOCUMENT_ID",
     {{"DOCKIND_ID", otInteger}, {"DOCUMENT_ID", otInteger}}},
    {"UpdateDocFormzLink",
     "update documents_tree set docformz_id = :DOCFORMZ_ID where document_id = :DOCUMENT_ID",
     {{"DOCFORMZ_ID", otInteger}, {"DOCUMENT_ID", otInteger}}},
});

}  // namespace

void UpdateDocKind(db::Session& session, int32_t document_id, int32_t dockind_id) {
  db::Query q(&session);
  kDocumentRows.Define(q, "UpdateDocKind");
  q.SetVariable("DOCKIND_ID", dockind_id);
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
}

void UpdateDocFormzLink(db::Session& session, int32_t document_id, const db::Value& docformz_id) {
  db::Query q(&session);
  kDocumentRows.Define(q, "UpdateDocFormzLink");
  q.SetVariable("DOCFORMZ_ID", docformz_id);
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
}

}  // namespace talvex::archive
