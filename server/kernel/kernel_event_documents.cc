// Renaming and deleting a document through one of its events in the report folders. The
// change itself is the kernel's file step on the session "Kernel"; the event is read, and the
// renaming's event written, on the current session.
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::EventDocument(const char* operation, int32_t eventid, int32_t& document) {
  db::Query& q = statements_.folders.QGetDocumentId;
  try {
    q.SetVariable("DOCEVENT_ID", eventid);
    q.Execute();
    // Without an event there is no document: changing "document 0" would do nothing and
    // still answer success.
    const bool found = !q.Eof() && !q.FieldIsNull("DOCUMENT_ID");
    if (found) document = static_cast<int32_t>(q.Field("DOCUMENT_ID").AsInteger());
    q.Close();
    if (!found) throw std::runtime_error("событие " + std::to_string(eventid) + " не найдено");
    return kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(std::string("Error during ") + operation + " : " + e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocRename(int32_t eventid, const Variant& info) {
  if (!Registered()) return kSqlEof;
  int32_t document = 0;
  int32_t res = EventDocument("DocRename", eventid, document);
  if (res == kOk) res = UpdateFile(document, info, -1);
  if (res != kOk) return res;
  db::Query& q = statements_.folders.QInsertHistoryEvent;
  q.SetVariable("PREVIOUS_EVENT", eventid);
  q.SetVariable("EVENT_USER", FUserId);
  return RunFolderStep("DocRename", q);
}

int32_t TKernel::DocDelete(int32_t eventid) {
  if (!Registered()) return kSqlEof;
  int32_t document = 0;
  const int32_t res = EventDocument("DocDelete", eventid, document);
  return res == kOk ? DeleteFile(document, -1) : res;
}

}  // namespace talvex::kernel
