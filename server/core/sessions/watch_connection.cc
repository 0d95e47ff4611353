/*
 * Keeps one session that is logged on only when needed. Ready reuses the session while it is
 * connected; otherwise it logs on and runs on_log_on. Fail writes a line only for the first of a
 * run of failures, then logs the session off.
 */
#include "server/core/sessions/watch_connection.h"

#include <utility>

#include "server/core/log/log_file.h"

namespace talvex::core {

WatchConnection::WatchConnection(ServiceLogon logon, std::string who) : logon_(logon), who_(std::move(who)) {}

db::Session* WatchConnection::Ready(const TSConnect* service,
                                    const std::function<void(db::Session&, const TSConnect&)>& on_log_on) {
  if (session_.Connected()) return &session_;
  if (service == nullptr) return nullptr;
  try {
    LogOnTo(session_, *service, logon_);
    on_log_on(session_, *service);
    return &session_;
  } catch (const std::exception& e) {
    Fail(who_ + " (" + service->Descr + ") : " + e.what());
    return nullptr;
  }
}

void WatchConnection::Fail(const std::string& line) {
  if (!failing_) LogMessage(line, '?');
  failing_ = true;
  try {
    // A failed log-off is swallowed, so Fail, which Ready calls from a catch handler, never
    // throws.
    session_.LogOff();
  } catch (const std::exception&) {
    // Closed all the same.
  }
}

}  // namespace talvex::core
