// Renaming and deleting a document through one of its events in the report folders. The
// change itself is the kernel's file step on the session "Kernel"; the event is read, and the
// renaming's event written, on the current session.
#include <exception>
#include <string>

#include "platform/db/session.h"
#include "server/archive/document_events.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::EventDocument(const char* operation, int32_t eventid, int32_t& document) {
  try {
    document = archive::EventDocumentId(CurrentSession(), eventid);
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
  return RunFolderWork("DocRename", [&](db::Session& session) {
    archive::InsertHistoryEvent(session, eventid, FUserId, "renamed");
  });
}

int32_t TKernel::DocDelete(int32_t eventid) {
  if (!Registered()) return kSqlEof;
  int32_t document = 0;
  const int32_t res = EventDocument("DocDelete", eventid, document);
  return res == kOk ? DeleteFile(document, -1) : res;
}

}  // namespace talvex::kernel
