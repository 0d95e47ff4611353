#pragma once
// BackendWatch: what the clients' database backends hold of the machine the database runs on,
// beside the watch of its lock table (lock_watch.h): their private memory and their temporary
// disk. It counts the same backends (ClientBackend: the sessions the manager holds for the
// clients' logins, TOSCM::ClientBackends, and the sessions outside it that run a user's SQL
// meanwhile, UserBackends: a report job's, counted with its user's contact), from one thread,
// on a guard connection of its own per service:
//  - private memory: each backend's resident pages that are neither a file's nor shared
//    memory's (/proc/<pid>/statm: RssAnon), its parallel workers' with it (pg_stat_activity's
//    leader_pid, read through the owner's parallel_workers$()); read only when the cluster
//    runs on this machine (the guard connection on a Unix socket, inet_server_addr() null, its
//    backend a "postgres:" process here): otherwise these bounds are off, said once in the
//    log. Bounds: `session_memory` a backend (MaxBackendMB), `contact_percent` of
//    `all_memory` a contact's backends together (ContactBackendPercent), `all_memory` all
//    clients' backends together (BackendMemoryMB).
//  - temporary disk: each session's temporary relations (base/<database oid>/t<backend id>_*,
//    their segments and forks: db::Session::BackendId, which each session reads at log-on) and
//    temporary files (base/pgsql_tmp/pgsql_tmp<pid>.*, its parallel workers' with it), through
//    the owner's temp_disk_held$(). Bounds: `session_disk` a session (MaxSessionTempMB),
//    `contact_percent` of `all_disk` a contact's (ContactBackendPercent), `all_disk` all
//    clients' (ClientTempMB).
// Past a bound the largest go first (backends_past_bounds.h), memory before disk. A statement
// running there is cancelled (db::Session::CancelStatement) and its call fails with
// ORA-04036 (memory) or ORA-01652 (disk) and the reason, undoing only itself; a session found
// idle past a bound (held cursors, prepared statements, a kept plan, temporary tables, which a
// rollback does not shrink) loses its backend (db::Session::EndIdleBackend, asked again while
// no call can begin), and its next use fails with the reason, after which the session manager
// opens it anew; a backend still past a bound kCancelRounds looks after its statement was
// cancelled (the statement caught the cancel, or another runs; cancelled_statements.h) is ended
// through the guard's kill_session, its statement failing with the reason. Each act is a '!' line in the server
// log.
//
// A look reads one file of /proc per backend and runs two statements on the guard connection,
// once a period (watch_thread.h: stretched to four looks' time when a look takes longer than a
// quarter of it).
//
// Threads: the constructor starts the thread; Stop (and the destructor) may be called from
// any one thread. The session manager and the registry of other backends must outlive the
// watch.
#include <chrono>
#include <map>
#include <vector>

#include "platform/db/session.h"
#include "server/core/sessions/cancelled_statements.h"
#include "server/core/sessions/client_backend.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/sessions/user_backends.h"
#include "server/core/sessions/watch_connection.h"
#include "server/core/sessions/watch_thread.h"

namespace talvex::core {

inline constexpr std::chrono::milliseconds kBackendWatchPeriod{250};

struct BackendBounds {
  long long session_memory = 640LL << 20;  // MaxBackendMB, in bytes
  long long all_memory = 8192LL << 20;     // BackendMemoryMB
  long long session_disk = 1024LL << 20;   // MaxSessionTempMB
  long long all_disk = 16384LL << 20;      // ClientTempMB
  int contact_percent = 25;                // ContactBackendPercent
};

// The bounds the settings give (read once).
BackendBounds ReadBackendBounds();

class BackendWatch {
 public:
  // Looks at the manager's client sessions and the sessions registered in `others`.
  BackendWatch(TOSCM& oscm, const UserBackends& others, BackendBounds bounds,
               std::chrono::milliseconds period = kBackendWatchPeriod);
  // Stop.
  ~BackendWatch();
  BackendWatch(const BackendWatch&) = delete;
  BackendWatch& operator=(const BackendWatch&) = delete;

  // Ends the thread and logs its guard connections off; a look under way ends first.
  void Stop();

  // How many looks ended, and how long the last one took.
  long long Looks() const { return thread_.Looks(); }
  std::chrono::microseconds LastLook() const { return thread_.LastLook(); }

 private:
  // A service as the watch reaches it: its guard connection, and whether its backends' memory
  // is readable here.
  struct Service {
    WatchConnection guard{ServiceLogon::kGuard, "Память и временные данные сессий"};
    bool local = false;        // decided at each log-on
    bool said_remote = false;  // that it is not, logged once
  };
  struct Counted;
  struct Reason;
  void Round();
  // Counts and judges the backends of service conn_id.
  void Watch(int conn_id, std::vector<ClientBackend>& backends);
  // What a look reads on the service's guard connection: the parallel workers of each
  // leader, and the temporary disk by backend id and by process.
  struct Read;
  static void ReadWorkers(db::Session& guard, Read& read);
  static void ReadTempDisk(db::Session& guard, Read& read);
  // Whether the backends of the service `guard` reaches are this machine's processes (at each
  // log-on); said once in the log when they are not.
  static void ReadLocal(Service& service, db::Session& guard, const TSConnect& found);
  // Acts on c past a bound, as the head of the file says; still_past(pid), asked while no call
  // can begin on an idle session, decides whether it still is.
  template <typename StillPast>
  void Act(int conn_id, db::Session& guard, Counted& c, const Reason& why, const StillPast& still_past);

  TOSCM& oscm_;
  const UserBackends& others_;
  const BackendBounds bounds_;
  std::map<int, Service> services_;  // by service; the thread's own
  // Statements cancelled for what their backends held, while their backends stay past a bound.
  // The thread's own.
  CancelledStatements cancels_;
  WatchThread thread_;  // last: it starts looking once the rest is made
};

}  // namespace talvex::core
