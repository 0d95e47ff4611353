/*
 * Wraps the DOCUMENTS package's status calls and shapes their answers. It picks the user's part
 * out of an error text, reads the current and last status, builds the statuses on offer as a
 * compressed table, and reads the last events of a list of documents through steps the caller
 * supplies.
 */
#include "server/forms/document_statuses.h"

#include <memory>

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"

namespace talvex::forms {

std::string StatusErrorText(const std::string& message) {
  const size_t first = message.find('*');
  if (first == std::string::npos) return message;
  const size_t second = message.find('*', first + 1);
  // For example, "ORA-1 *Not allowed* rest" gives "Not allowed", "x *tail" gives "tail", and "**"
  // gives an empty text.
  return message.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                : second - first - 1);
}

void SetStatus(core::TDocumentsPackage& documents, int32_t document_id, int32_t doceventkind_id,
               int32_t call_stack, int32_t top_document_id, bool run) {
  int result = 0;  // the package's own outcome; a failure raises
  documents.DocfSetStatus2(document_id, doceventkind_id, result, call_stack, true, 1, false,
                           top_document_id, run);
}

int32_t GetStatus(core::TDocumentsPackage& documents, int32_t document_id) {
  int docevent_id = 0;
  // Only the status is answered; the event id the call fills in is dropped.
  return static_cast<int32_t>(documents.DocfGetStatus(document_id, docevent_id).AsInteger());
}

LastStatusEvent GetLastStatusEvent(core::TDocumentsPackage& documents, int32_t document_id) {
  db::DateTime date;
  int docevent_id = 0;
  LastStatusEvent event;
  event.status = documents.DocfGetStatusLast(document_id, docevent_id, date);
  event.event_id = docevent_id;
  // The date is passed on as its serial number, which is how LastStatusEvent stores it.
  event.event_date = date.serial;
  return event;
}

int32_t StatusList(core::TDocumentsPackage& documents, int32_t document_id, int32_t dockind_id,
                   int32_t current_status_id, Variant& list) {
  std::unique_ptr<db::Query> statuses =
      documents.DocfGetDocumentStatuses2(document_id, dockind_id, current_status_id);
  // The query is owned here through unique_ptr, so it is freed on both returns and on a throw.
  statuses->Execute();
  if (statuses->Eof()) return -202;
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akString, core::akString, core::akByte, core::akByte},
      core::NullAware::kOn);
  for (; !statuses->Eof(); statuses->Next()) {
    // Columns 3 and 4 keep only their low byte to fit the byte columns, so 257 becomes 1.
    table.AddRow({static_cast<int32_t>(statuses->Field(0).AsInteger()),
                  statuses->Field(1).AsString(), statuses->Field(2).AsString(),
                  static_cast<int32_t>(statuses->Field(3).AsInteger() & 0xFF),
                  static_cast<int32_t>(statuses->Field(4).AsInteger() & 0xFF)});
  }
  list = table.SaveToVariant(true);
  return 0;
}

Variant ModifiedDocuments(const Variant& doc_list, const LastEventStep& last_event,
                          const std::function<void(int32_t id)>& failed) {
  core::TAnyArray changes = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akDateTime}, core::NullAware::kOn);
  // The changes table is made first, so an Empty or Null list, or one where every read fails,
  // still answers an empty typed table.
  if (!doc_list.IsEmpty() && !doc_list.IsNull()) {
    const core::TAnyArray ids =
        core::TAnyArray::CreateFromVariant(doc_list, true, core::NullAware::kOn);
    for (int32_t r = 0; r < ids.Count(); ++r) {
      const int32_t id = ids.GetValue(r, 0).ToInt32();
      LastStatusEvent event;
      // A nonzero answer skips the row after calling failed, so one bad document does not stop the
      // rest.
      if (last_event(id, event) != 0) {
        failed(id);
        continue;
      }
      changes.AddRow({id, event.event_id, Variant::Date(event.event_date)});
    }
  }
  return changes.SaveToVariant(true);
}

}  // namespace talvex::forms
