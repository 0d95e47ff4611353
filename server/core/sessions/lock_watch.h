#pragma once
// LockWatch: keeps what the clients' backends hold in the database's lock table within bounds,
// so that no user fills it for everyone, nor holds a lock that others wait on for long.
//
// Each lock a transaction takes there (a relation a statement reaches, an object a command
// drops, a savepoint's transaction id) stays until the transaction ends, and the table has
// max_locks_per_transaction x (max_connections + max_prepared_transactions) entries for the
// whole cluster: once it is full, every backend's next lock fails, new logins and the
// superuser's included ("out of shared memory"). Client SQL runs on the clients' sessions and
// reaches that table by several roads (relations, temporary objects, savepoints, a loop's
// statements inside one transaction), and a client may leave its session idle in a transaction
// that holds them. So one thread, every kLockWatchPeriod, takes one look (lock_look.h: one read
// of pg_locks, and pg_blocking_pids of the backends waiting on a lock) on a monitor connection
// of each service at the client backends (the sessions the manager holds for the clients'
// logins, and the sessions outside it that run a user's SQL meanwhile, user_backends.h: a
// report job's, counted as a backend of the job's user's contact) and ends the transaction
// (db::Session::AbandonTransaction) of:
//  - each backend past `per_session` entries (MaxSessionLocks; fast-path locks, which take no
//    entry, and dbms_lock's user locks, which the package bounds itself per session, apart);
//  - the backends of a contact, over all its registrations, past `per_contact` together
//    (MaxContactLocks): the largest first, until the rest is within;
//  - all clients' backends past `table_percent` of the table together (ClientLockTablePercent):
//    the largest first, until the rest is within; the other part stays for the server's own
//    sessions, new logins and maintenance;
//  - each backend holding AccessExclusiveLock on a relation that is not one of its own
//    temporary ones: it stops every read of the relation, and client SQL takes it only by
//    roads the access layer does not see (a block's dynamic SQL, a temporary function);
//  - each backend that one of the server's own sessions (db::OwnBackendsBeside: logins,
//    keep-alives, the registry, the host's, the report workers' bookkeeping, the admin page's;
//    never a backend of another program) has waited on for kOwnWaitSeconds, directly or through
//    a chain of backends that are no client's (lock_waits.h), idle or running;
//  - each backend idle in a transaction whose lock another client backend's statement waits
//    on, once it has stayed so for `idle_blocker_seconds` (MaxIdleBlockerSeconds): the same
//    transaction, no call on its session since the first look that found it so. Row locks
//    between two clients' running statements stay as the database makes them, each statement
//    within ClientStatementSeconds.
// A statement running there is cancelled and fails with ORA-01013 and the reason, and the
// transaction is rolled back; an idle transaction is rolled back, and the session's next
// statement that may change data, or its next commit, fails so. Each end is a '!' line in the
// server log. Only a transaction that is still the one counted is ended (the session's
// TransactionMark), so a client that committed meanwhile loses nothing. A statement may catch
// its cancel and go on (PL/pgSQL can handle query_canceled): a transaction still past a bound
// kCancelRounds looks after its statement was cancelled loses its backend
// (TOSCM::EndStuckBackend), and the statement fails with the reason.
// The entry bounds are judged as the backend watch's (backends_past_bounds.h), the largest
// first. A look that takes more than a quarter of the period stretches the time to the next to
// four times the look (watch_thread.h): a read of pg_locks holds the lock manager's partitions
// while it copies. The thread is the watch's own: its looks' time is the lock table's alone.
//
// Threads: the constructor starts the thread; Stop (and the destructor) may be called from
// any one thread. The session manager and the registry of other backends must outlive the
// watch.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/core/sessions/cancelled_statements.h"
#include "server/core/sessions/client_backend.h"
#include "server/core/sessions/lock_waits.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/sessions/user_backends.h"
#include "server/core/sessions/watch_connection.h"
#include "server/core/sessions/watch_thread.h"

namespace talvex::core {

// How often the watch looks. Measured here (server/core/sessions/README.md), one backend
// adds at most ~2,500 entries in one statement that reaches every relation it may name (the
// schema's, the catalog's and its 500 temporary ones), and ~5,000 a second by the roads that
// grow with its statements (temporary objects made and dropped, savepoints): between two
// looks one contact's 64 backends take at most ~240,000, well within the 563,200 entries of
// the run cluster (scripts/db); a look reads the table in 1 to 4 ms.
inline constexpr std::chrono::milliseconds kLockWatchPeriod{250};

// How long one of the server's own sessions waits on a client's lock before that client's
// transaction ends: a login waits at most this and a look more, well within a client's call
// timeout, and no ordinary wait on a row another statement is changing lasts as long.
inline constexpr double kOwnWaitSeconds = 3;

struct LockBounds {
  int per_session = 4000;         // MaxSessionLocks
  int per_contact = 16000;        // MaxContactLocks
  int table_percent = 50;         // ClientLockTablePercent
  int idle_blocker_seconds = 30;  // MaxIdleBlockerSeconds
};

// The bounds the settings give (read once).
LockBounds ReadLockBounds();

class LockWatch {
 public:
  // Watches the manager's client sessions and the sessions registered in `others`.
  LockWatch(TOSCM& oscm, const UserBackends& others, LockBounds bounds,
            std::chrono::milliseconds period = kLockWatchPeriod);
  // Stop.
  ~LockWatch();
  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;

  // Ends the thread and logs its monitor connections off; a round under way ends first.
  void Stop();

 private:
  // The service's monitor connection, on the service's own logon.
  struct Monitor {
    WatchConnection connection{ServiceLogon::kServer, "Блокировки"};
    long long table = 0;  // the lock table's entries, read at log-on
  };
  void Round();
  // Looks at the backends of service conn_id and ends what passes a bound.
  void Watch(int conn_id, std::vector<ClientBackend>& backends, std::chrono::steady_clock::time_point now);
  struct Counted;
  // Why a transaction ends: `reason` for its user, `what` for the log (after "сессия <name> "),
  // and for an idle blocker the use since which its session must have stayed idle.
  struct Ending {
    std::string reason;
    std::string what;
    std::optional<std::uint64_t> idle_since = std::nullopt;
  };
  // Ends c's transaction, if it is still the one counted (and, with idle_since, its session
  // still idle); past kCancelRounds of a cancel it went on after, its backend. Its entries no
  // longer count this look.
  void End(int conn_id, Counted& c, const Ending& why);
  static std::string Holding(long long entries, const std::string& setting);
  // The bounds of the lock table's entries: a session's, a contact's, all clients'.
  void EndPastEntryBounds(int conn_id, long long table, std::vector<Counted>& counted);
  void EndExclusiveLocks(int conn_id, const std::vector<std::pair<int, std::string>>& exclusive,
                         const std::unordered_map<int, Counted*>& by_pid);
  void EndIdleBlockers(int conn_id, const std::map<int, HeldUp>& blockers,
                       const std::unordered_map<int, Counted*>& by_pid, std::chrono::steady_clock::time_point now);

  TOSCM& oscm_;
  const UserBackends& others_;
  const LockBounds bounds_;
  std::map<int, Monitor> monitors_;  // by service; the thread's own
  // Statements cancelled for what their transactions held, while those transactions last. The
  // thread's own.
  CancelledStatements cancels_;
  // A client backend found idle while it blocks another's statement, since the first look
  // that found it so, while it stays so.
  struct IdleBlocker {
    std::uint64_t transaction;  // its session's TransactionMark
    std::uint64_t use;          // its session's LastUse
    std::chrono::steady_clock::time_point since;
  };
  std::map<std::pair<int, int>, IdleBlocker> idle_blockers_;  // by service and backend; the thread's own
  WatchThread thread_;  // last: it starts looking once the rest is made
};

}  // namespace talvex::core
