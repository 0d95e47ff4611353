#pragma once
// TOSCM: the session manager. It owns every database session the server opens for a client,
// keyed by (user number, purpose, connection id); purposes are "Kernel" (the client's main
// session, shared by all its remote objects), "DocFormz" + N (numbered sessions) and
// "Reports". It also answers which configured service a client uses, probes and revives
// sessions, writes audit rows and re-initialises the packages of a client's sessions after
// errors that invalidate them. It keeps sessions of its own per service apart from the
// clients': service sessions (the service's logon) and guard sessions (the guard's logon, the
// only ones that may take the privileged steps: guard_step.h), and knows which client each
// backend it opened serves.
//
// Sessions are handed out as shared pointers: when the manager lets a session go (FreeSession,
// LogOffUser, shut-down) it logs it off for good (a holder's reconnection finds no logon values),
// and a remote object still holding it meets a database error instead of freed memory. A
// client's session is never handed to another client; a revived one is the same client's.
//
// Numbered sessions ("DocFormz" + N) are capped per client, over all its remote objects and
// services, by the settings' MaxNumberedSessions (read at construction): past it GetSession
// opens none, answers nullptr and writes a '!' line. Every session (each a backend) is capped
// the same way per contact, over all the registrations of that contact's user, by
// MaxContactSessions: one login repeated from one address must not hold the database's
// connections. A "Reports" session that a client keeps between its calls counts too, but when
// it is idle at the cap it is logged off to make room: no session is refused because of
// another client's idle kept one.
//
// Threads: every method is safe from any thread. One mutex guards the lists; it is never held
// while the database is waited on (log-on, probe, log-off, statements). Two callers asking at
// once for a key that has no session yet get the same new session.
//
// Failures are caught and logged in the server log ('?') in the words each method gives, and
// the neutral value is answered (nullptr, -1, -2, false).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/db/session.h"
#include "server/core/host/host_interfaces.h"
#include "server/core/sessions/client_backend.h"
#include "server/core/sessions/control_table.h"
#include "server/core/sessions/service_sessions.h"
#include "server/core/sessions/session_users.h"
#include "server/core/sessions/warm_sessions.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

class TOracleSessionControl;

class TOSCM final : public HostSessions {
 public:
  // Reads the main logon and the configured services from the settings (once: the service
  // list does not change while the server runs). users gives the logins for the session
  // labels and the contact ids for RefreshPackages; it may be set later (SetUsers) or stay null.
  explicit TOSCM(SessionUsers* users = nullptr);
  // Logs off every managed session, the last first (FreeAll).
  ~TOSCM() override;
  TOSCM(const TOSCM&) = delete;
  TOSCM& operator=(const TOSCM&) = delete;

  // REQUIRES: called before the manager is shared between threads.
  void SetUsers(SessionUsers* users);

  // The session of the first control with this key, after a probe that revives it. When there
  // is none, or it cannot be revived, a new control is appended (the old one stays before it)
  // and its session returned, connected or not: a failed log-on is logged and the caller meets
  // the database error on first use. nullptr when the manager itself fails, or for a new
  // numbered session of a client that holds MaxNumberedSessions connected ones already, and
  // for any new session of a client whose contact holds MaxContactSessions connected ones over
  // all its registrations ("[<user>] OSCM : ..." marked '!').
  std::shared_ptr<db::Session> GetSession(int user_num, const std::string& purpose, int conn_id);
  // The session of the first control with this key after the probe that revives it, as
  // GetSession; but never a new one: nullptr when the manager holds none or it cannot be
  // revived. For objects that may only join a session their client's registration made.
  std::shared_ptr<db::Session> FindSession(int user_num, const std::string& purpose, int conn_id);
  // Logs off and forgets the first session of the client with that purpose (any connection),
  // cancelling the statement that runs on it, if any, rather than waiting for it.
  void FreeSession(int user_num, const std::string& purpose);
  // Logs off and forgets every session of the client; when ulog_id > 0 first stamps
  // user_log.date_logoff of that row on a guard session of the client's service. A session
  // that fails to log off, or a stamp that fails, is logged and the others go on.
  void LogOffUser(int user_num, int ulog_id);
  // Cancels whatever statement runs on the client's sessions (Session::Break).
  void BreakUser(int user_num);
  // Appends the client's sessions, in creation order; true.
  bool GetUserSessions(int user_num, std::vector<std::shared_ptr<db::Session>>& list);
  // The SID of the client's first session with that purpose; -1 when there is none.
  int GetSessionSid(int user_num, const std::string& purpose);
  // Which client a backend serves, from the manager's own record of the sessions it opened for
  // each (the backend's process id as its connection tells it: db::Session::Sid, never a
  // session label, which any SQL on a session can set): the user number whose managed session
  // is connected to backend `sid`; -1 when none is (the server's own sessions, other programs',
  // other servers' clients).
  int UserOfBackend(int sid);
  // The backends of the client's managed sessions (their process ids), in creation order.
  std::vector<int> BackendsOf(int user_num);
  // Every client's connected sessions, each with its backend and the contact of its
  // registration (-1 when the manager knows none), as the manager records it: for a watch of
  // what the clients' backends hold in the database (lock_watch.h, backend_watch.h). No round trip.
  std::vector<ClientBackend> ClientBackends();
  // Probes a managed session and revives it (see GetSession). A session the manager does not
  // hold gets the access layer's own check with reconnection. CheckSession(session,
  // Probe::kRoundTrip) != ccError.
  bool CheckConnectionSession(db::Session* session);
  // How a check learns whether a session's backend is still there: a round trip ("select 'x'
  // from dual"), or only what the session knows without one (db::Session::ConnectionLost: a
  // statement met the closed connection, or the server's goodbye waits on the socket), cheap
  // enough for every keep-alive.
  enum class Probe { kRoundTrip, kLostOnly };
  // Checks a session and revives it when its backend is gone: ccOK, ccReconnected or ccError.
  // A managed session comes back whole: a new SID, its labels (the action its client's
  // registration gave it, the user_log row id, when the client is active) and the client
  // registered in DOCUMENTS (regime 1, as RefreshPackages does). A session the manager does
  // not hold gets the access layer's check with reconnection (kLostOnly: only when lost).
  db::ConnectionCheck CheckSession(db::Session* session, Probe probe);
  // The keep-alive's look at every session the manager holds for `user_num`, from any thread,
  // beside whatever the client's objects run: each is checked as CheckSession(kLostOnly)
  // checks it, and `report` hears each that was not ccOK with its name and its SID now. Waits
  // for nothing on the way: a session with a statement running is taken as sound (that
  // statement finds out itself), one whose check another caller runs is skipped (that check
  // revives it). Never throws: a failed check is not the keep-alive's failure.
  using SessionReport =
      std::function<void(const std::string& name, int sid, db::ConnectionCheck check)>;
  void KeepAliveCheck(int user_num, const SessionReport& report);

  // An audit row (write_user_log_event) on a managed session, with that session's SID;
  // nothing for a session the manager does not hold. Nothing is committed.
  void LogUser(int ulog_id, int document_id, const std::string& object_name,
               const std::string& action_name, db::Session* session, int ct_item_id);
  // When error_text holds "ORA-04061", "ORA-04068" or "ORA-20007: user must be registred":
  // every session of the client is rolled back, its package state reset and the client's
  // contact registered again in DOCUMENTS (regime 1); refreshed := true. Other texts change
  // nothing. False only when that work failed (logged).
  bool RefreshPackages(int user_num, const std::string& error_text, bool& refreshed);

  // A session of the manager's own on the service conn_id, outside the clients' sessions (see
  // ServiceSessions: kept, lent to one caller at a time, probed and revived on every loan), so
  // that testing a service or authenticating a client on it opens no connection. Used for
  // reading only. No such service: false / nullptr without a log line; a service that cannot
  // be logged on to: logged, false / nullptr.
  bool TestConnection(int conn_id);
  std::shared_ptr<db::Session> ServiceSession(int conn_id);
  // A guard session of the service conn_id: the service's database with the guard's logon
  // (TSConnect::GuardUserName), kept and lent as service sessions are, for the privileged steps
  // (guard_step.h) and nothing else: it never runs a client's or a stored text. No such
  // service: nullptr without a log line; a guard that cannot log on: logged, nullptr.
  std::shared_ptr<db::Session> GuardSession(int conn_id);
  // The Index of the first service described exactly so; -2 when none.
  int FindConnectionByDescr(const std::string& descr);
  // The Index of the first service with the main logon's user and service name; -2 when none.
  int MainConnectionId();
  // The client's connection: its record for choice (any record for choice <= 0), else a new
  // record of choice (for -1: the last service with the main logon's user and service name,
  // or -1 when none).
  int GetUserConnection(int user_num, int choice);

  // From now on a new "Kernel" session is a warm one when one is ready (WarmSessions):
  // per_service kept for each service asked for, the main logon's service from the start.
  // REQUIRES: called before the manager is shared between threads.
  void KeepWarmSessions(std::size_t per_service, int threads, WarmSessions::WarmUp warm_up);
  // Warm sessions ready for the service now (0 when none are kept).
  std::size_t WarmReady(int conn_id) const;

  // HostSessions: every managed session logged off and forgotten, the last first.
  void FreeAll() override;
  // The main session's SID, written at start-up and into user_log.serversid; 0 until then.
  void SetMainSid(int sid) override;
  int MainSid() const;

  // Ends a client's backend whose statement went on after its cancels (the access layer's,
  // db::Session::SetStuckBackendEnder, or the lock watch's), through a guard session of its
  // service; logs it ('!'), or the failure.
  void EndStuckBackend(int conn_id, int backend);
  const std::vector<TSConnect>& Services() const { return services_; }
  // The configured service conn_id; null when there is none.
  const TSConnect* FindService(int conn_id) const;
  const std::string& UserName() const { return user_name_; }
  const std::string& ServiceName() const { return service_name_; }

 private:
  using Control = ControlTable::Control;
  using Key = std::tuple<int, std::string, int>;

  Control CreateControl(int user_num, const std::string& purpose, int conn_id);
  // The control's check; a revived session gets its client's labels and registration back.
  db::ConnectionCheck Check(const Control& control, bool probe);
  // REQUIRES: mutex_ held. The client's connected numbered sessions and those being logged on.
  int NumberedLocked(int user_num) const;
  // REQUIRES: mutex_ held. The connected sessions of every client of the contact, and those
  // being logged on.
  int ContactSessionsLocked(int32_t contact_id) const;
  // REQUIRES: mutex_ held. Takes out of the table a connected "Reports" session of a client of
  // the contact that nobody holds but the table (kept between calls, none running on it); the
  // caller logs it off. Null when there is none.
  Control TakeIdleKeptLocked(int32_t contact_id);

  SessionUsers* users_ = nullptr;
  std::string service_name_, user_name_, password_;
  std::vector<TSConnect> services_;  // read-only after construction
  int max_numbered_ = 0;              // MaxNumberedSessions, read at construction
  int max_contact_ = 0;               // MaxContactSessions, read at construction
  std::atomic<int> main_sid_{0};

  mutable std::mutex mutex_;
  std::condition_variable created_;
  ControlTable sessions_;                        // GUARDED_BY(mutex_)
  // Each client's connection records, in creation order, until the client logs off.
  std::unordered_map<int, std::vector<int>> connections_;  // GUARDED_BY(mutex_)
  std::set<Key> pending_;                        // GUARDED_BY(mutex_): keys being logged on
  // The clients of each contact that asked for a session, until they log off.
  std::unordered_map<int32_t, std::set<int>> contact_users_;  // GUARDED_BY(mutex_)
  std::unordered_map<int, int32_t> user_contact_;             // GUARDED_BY(mutex_)
  // Eight per service at the most: twenty logins at once authenticated on one backend in turn
  // and waited 34 ms (median) for it. As many guard sessions: every login checks its password
  // and writes its user_log row on one.
  ServiceSessions service_sessions_{8, ServiceLogon::kServer};
  ServiceSessions guard_sessions_{8, ServiceLogon::kGuard};
  std::unique_ptr<WarmSessions> warm_;  // set before sharing; null when none are kept
};

// The session manager of this process (set by the program at start-up), nullptr when none.
TOSCM* OSCM();
void SetOSCM(TOSCM* oscm);

}  // namespace talvex::core
