// Document events of the report folders: deleting a document's placement by a new event, and
// the date of a document's last event.
#include <exception>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/text/clock.h"
#include "server/archive/document_events.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DeleteEvent(int32_t event_id) {
  if (!Registered()) return kSqlEof;
  try {
    archive::InsertDeleteEvent(CurrentSession(), event_id, FUserId);
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(std::string("Error during DeleteEvent : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::GetLastDocUpdate(int32_t doc_id, int32_t rbn, double& lastdate) {
  if (!Registered()) return kSqlEof;
  lastdate = text::Now();
  db::Query& q = statements_.folders.QGetLastUpdate;
  try {
    // Held for the call: the session manager keeps the numbered session, not this object.
    const std::shared_ptr<db::Session> session = SessionByRbn(rbn);
    q.Close();
    q.SetSession(session.get());
    q.SetVariable("DOCUMENT_ID", doc_id);
    q.Execute();
    lastdate = q.Field("LASTDATE").AsDate().serial;  // no event: 0
    q.Close();
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during QGetLastUpdate : ") + e.what());
    q.SetSession(documents_session_.get());
    return kSqlError;
  }
  // The statement goes back to the current session: it must not keep pointing at a session
  // that the session manager may let go of.
  q.SetSession(documents_session_.get());
  return kOk;
}

}  // namespace talvex::kernel
