#include "server/archive/document_events.h"

#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::archive {
namespace {

using db::otInteger;
using db::otString;

const db::StatementSet kDocumentEvents("archive document events", {
    {"QGetDocumentId", "select document_id from doc_events where docevent_id = :DOCEVENT_ID",
     {{"DOCEVENT_ID", otInteger}}},
    {"QInsertHistoryEvent",
     "insert into doc_events (previous_event, doceventkind_id, document_id, dockind_id,"
     " docfolder_id, event_user, settled, history)"
     " select docevent_id, documents.get_doceventkind_id$(:EVENT_NAME), document_id, dockind_id,"
     " docfolder_id, :EVENT_USER, 0, 1 from doc_events where docevent_id = :PREVIOUS_EVENT",
     {{"EVENT_NAME", otString}, {"EVENT_USER", otInteger}, {"PREVIOUS_EVENT", otInteger}}},
    // The select into variables fails the block for an unknown event before anything changes.
    {"QInsertDeleteEvent",
     "declare\n"
     "  v_document integer;\n"
     "  v_folder integer;\n"
     "  v_kind integer;\n"
     "begin\n"
     "  select document_id, docfolder_id, dockind_id into v_document, v_folder, v_kind\n"
     "    from doc_events where docevent_id = :DOCEVENT_ID;\n"
     "  update doc_events set history = 1 where docevent_id = :DOCEVENT_ID;\n"
     "  insert into doc_events (previous_event, doceventkind_id, document_id, dockind_id,\n"
     "                          docfolder_id, event_user, settled, history)\n"
     "  values (:DOCEVENT_ID, documents.get_doceventkind_id$('deleted'), v_document, v_kind,\n"
     "          v_folder, :EVENT_USER, 0, 0);\n"
     "end;",
     {{"DOCEVENT_ID", otInteger}, {"EVENT_USER", otInteger}}},
    {"QUpdateEvent",
     "update doc_events set settled = :SETTLED, history = :HISTORY"
     " where docevent_id = :DOCEVENT_ID",
     {{"SETTLED", otInteger}, {"HISTORY", otInteger}, {"DOCEVENT_ID", otInteger}}},
});

}  // namespace

int32_t EventDocumentId(db::Session& session, int32_t docevent_id) {
  db::Query q(&session);
  kDocumentEvents.Define(q, "QGetDocumentId");
  q.SetVariable("DOCEVENT_ID", docevent_id);
  q.Execute();
  if (q.Eof() || q.FieldIsNull(0)) {
    throw std::runtime_error("событие " + std::to_string(docevent_id) + " не найдено");
  }
  return static_cast<int32_t>(q.Field(0).AsInteger());
}

void InsertHistoryEvent(db::Session& session, int32_t previous_event, int32_t event_user,
                        const char* event_name) {
  db::Query q(&session);
  kDocumentEvents.Define(q, "QInsertHistoryEvent");
  q.SetVariable("EVENT_NAME", event_name);
  q.SetVariable("EVENT_USER", event_user);
  q.SetVariable("PREVIOUS_EVENT", previous_event);
  q.Execute();
}

void InsertDeleteEvent(db::Session& session, int32_t docevent_id, int32_t event_user) {
  db::Query q(&session);
  kDocumentEvents.Define(q, "QInsertDeleteEvent");
  q.SetVariable("DOCEVENT_ID", docevent_id);
  q.SetVariable("EVENT_USER", event_user);
  q.Execute();
}

void UpdateEvent(db::Session& session, int32_t docevent_id, const db::Value& settled,
                 const db::Value& history) {
  db::Query q(&session);
  kDocumentEvents.Define(q, "QUpdateEvent");
  q.SetVariable("SETTLED", settled);
  q.SetVariable("HISTORY", history);
  q.SetVariable("DOCEVENT_ID", docevent_id);
  q.Execute();
}

}  // namespace talvex::archive
