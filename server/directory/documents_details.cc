// The documents object's document details: a document event's attributes and a document's
// event log, folder paths and kind names, the settled flag of an event, a document's kind and
// its link to a formalized document, and the stored queries of a kind.
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/archive/document_events.h"
#include "server/archive/document_rows.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/directory/documents.h"

namespace talvex::directory {
namespace {

using db::otInteger;

const db::StatementSet kDetails("documents details", {
    // The described event's attributes (schema/functions/get_document_info.sql): ORA-01403 for
    // an unknown event.
    {"DocumentInfo", "select * from get_document_info(:DOCEVENT_ID)", {{"DOCEVENT_ID", otInteger}}},
    {"EventLog",
     "select get_vocab_value_by_valueid(get_vocab_id('Doc_EventKind'), e.doceventkind_id)"
     "         event_descr,"
     "       e.event_date, u.display event_user"
     "  from doc_events e left join clients_tree u on u.ct_item_id = e.event_user"
     " where e.document_id = :DOCUMENT_ID"
     " order by e.event_date, e.docevent_id",
     {{"DOCUMENT_ID", otInteger}}},
    {"FolderPath", "select get_folders_path(:DOCFOLDER_ID) from dual",
     {{"DOCFOLDER_ID", otInteger}}},
    // By the kind's code, as the client names kinds.
    {"DocKindDescr", "select get_vocab_value(get_vocab_id('Doc_Kind'), :DOCKIND_ID) from dual",
     {{"DOCKIND_ID", otInteger}}},
    // The stored queries of a kind: its top-level rows named '?'.
    {"QueryList",
     "select d.document_id, d.doc_descr from documents_tree d"
     " where d.parent = 0 and d.doc_name = '?' and d.dockind_id = :DOCKIND_ID"
     " order by d.document_id",
     {{"DOCKIND_ID", otInteger}}},
});

// The first field of the statement's one row as text ("" for NULL).
std::string Scalar(db::Session& session, const char* statement, const char* variable,
                   int32_t value) {
  db::Query q(&session);
  kDetails.Define(q, statement);
  q.SetVariable(variable, value);
  q.Execute();
  return q.Eof() ? std::string() : q.Field(0).AsString();
}

}  // namespace

int32_t TDocuments::GetDocumentInfo(int32_t event_id, Variant& info) {
  return Run({"Error during GetDocumentInfo : "}, [&](db::Session& session) {
    db::Query q(&session);
    kDetails.Define(q, "DocumentInfo");
    q.SetVariable("DOCEVENT_ID", event_id);
    using namespace core;
    QueryToAnyArray(q,
                    {akInteger, akString, akString, akInteger, akString, akInteger, akString,
                     akString, akString, akDateTime, akDateTime, akInteger},
                    info);
    return kOk;
  });
}

int32_t TDocuments::GetEventLog(int32_t docid, Variant& list) {
  return Run({"Error during GetEventLog : "}, [&](db::Session& session) {
    db::Query q(&session);
    kDetails.Define(q, "EventLog");
    q.SetVariable("DOCUMENT_ID", docid);
    return ListOrNotFound(q, {core::akString, core::akDateTime, core::akString}, list);
  });
}

int32_t TDocuments::GetFolderPath(int32_t ID, std::string& path) {
  return Run({"Error during GetFolderPath : "}, [&](db::Session& session) {
    path = Scalar(session, "FolderPath", "DOCFOLDER_ID", ID);
    return kOk;
  });
}

int32_t TDocuments::GetDocKindDescr(int32_t ID, std::string& descr) {
  return Run({"Error during GetDocKindDescr : "}, [&](db::Session& session) {
    descr = Scalar(session, "DocKindDescr", "DOCKIND_ID", ID);
    return kOk;
  });
}

int32_t TDocuments::UpdateSettled(int32_t eventid, char settled) {
  return Run({"Error during UpdateSettled : "}, [&](db::Session& session) {
    archive::UpdateEvent(session, eventid, static_cast<int8_t>(settled), db::Value());
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::GetQueryList(Variant& list, int32_t dockind_id) {
  return Run({"Error during GetFilesList : "}, [&](db::Session& session) {
    db::Query q(&session);
    kDetails.Define(q, "QueryList");
    q.SetVariable("DOCKIND_ID", dockind_id);
    return ListOrNotFound(q, {core::akInteger, core::akString}, list);
  });
}

int32_t TDocuments::UpdateDocKind(int32_t doc_id, int32_t dockind_id) {
  return Run({"Error during UpdateDocKind : "}, [&](db::Session& session) {
    archive::UpdateDocKind(session, doc_id, dockind_id);
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::DocFUpdateDocument(int32_t doc_id, int32_t doc_parent) {
  return Run({"777. SQL ошибка при изменении родителя документа : "}, [&](db::Session& session) {
    archive::UpdateDocFormzLink(session, doc_parent, doc_id > 0 ? db::Value(doc_id) : db::Value());
    session.Commit();
    return kOk;
  });
}

}  // namespace talvex::directory
