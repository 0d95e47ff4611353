#pragma once
// TOracleSessionControl: one session of the session manager, under its key (user number,
// purpose, connection id). The session is named purpose + user number ("Kernel12"), is
// thread-safe and rolls back when it logs off. Holders of the session (remote objects) keep it
// alive after the control is gone; it is then logged off and its statements fail.
//
// Threads: Logon runs before the control is shared. CheckConnection and LogOff may run from
// any thread (the session serialises its calls); Sid may be read at any time.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/db/session.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

class TOracleSessionControl {
 public:
  // A warm session (already logged on, unnamed, unlabelled) may be given: Logon then labels
  // it instead of logging on anew.
  TOracleSessionControl(int user_num, int conn_id, std::string purpose,
                        std::shared_ptr<db::Session> warm = nullptr);
  // Logs the session off (LogOff).
  ~TOracleSessionControl();
  TOracleSessionControl(const TOracleSessionControl&) = delete;
  TOracleSessionControl& operator=(const TOracleSessionControl&) = delete;

  // Logs on to the service (a warm session is on already) and labels the session (module "QOR", action the purpose, client
  // info login + "/" + purpose), then reads its SID. No service (a connection id that names
  // none) refuses without trying. False after logging "OSControl : Error during Logon() : ";
  // the session then stays unconnected.
  bool Logon(const TSConnect* service, const std::string& login);
  // Rolls back and logs off. A failure is logged ("OSControl : Error during LogOff() : ") and
  // the connection closed.
  // Connected or not, the session forgets its logon values first: once the manager lets it go,
  // no holder's reconnection (Session::CheckConnection) can give it a backend again.
  void LogOff();
  // Probes the session and revives it (log off, log on, label, SID) when the probe fails with
  // a database error or the session is not connected: ccOK, ccReconnected or ccError. With
  // `probe` false a connected session that reports no lost connection (Session::ConnectionLost)
  // passes without a round trip, and so does one whose check another caller runs: that look
  // waits for nothing. A session whose backend was ended for a reason its user has not heard
  // yet (Session::EndReasonPending: the watch ended it while it was idle, backend_watch.h, or
  // the set-back at its call's end failed, which a probe reads first) passes as it is: its next
  // use tells its user why and leaves it unconnected, and the check after that revives it.
  db::ConnectionCheck CheckConnection(bool probe = true);

  const int UserNum;
  const std::string Purpose;
  const int ConnId;
  const std::shared_ptr<db::Session> Session;
  // The session's SID: 0 before a log-on succeeded, -1 when the SID query found no row.
  std::atomic<int> Sid{0};

 private:
  // Labels and reads the SID. Throws.
  void LabelAndReadSid();
  bool Relogon();

  bool service_known_ = false;
  std::string login_;
  // One probe at a time: two callers finding the session dead must not revive it twice (the
  // second would log off the first one's new connection).
  std::mutex check_mutex_;
};

}  // namespace talvex::core
