#pragma once
// LockWatch: keeps what the clients' backends hold in the database's shared lock table within
// bounds, so that no user fills it for everyone.
//
// Each lock a transaction takes there (a relation a statement reaches, an object a command
// drops, a savepoint's transaction id) stays until the transaction ends, and the table has
// max_locks_per_transaction x (max_connections + max_prepared_transactions) entries for the
// whole cluster: once it is full, every backend's next lock fails, new logins and the
// superuser's included ("out of shared memory"). Client SQL runs on the clients' sessions and
// reaches that table by several roads (relations, temporary objects, savepoints, a loop's
// statements inside one transaction), and a client may leave its session idle in a transaction
// that holds them. So one thread, every kLockWatchPeriod, reads on a monitor connection of
// each service how many entries each client backend holds (pg_locks; fast-path locks, which
// take no entry, and dbms_lock's user locks, which the package bounds itself per session, are
// not counted): the sessions the manager holds for the clients' logins, and the sessions
// outside it that run a user's SQL meanwhile (user_backends.h: a report job's, counted as a
// backend of the job's user's contact); and it ends the transaction
// (db::Session::AbandonTransaction) of:
//  - each backend past `per_session` (MaxSessionLocks);
//  - the backends of a contact, over all its registrations, past `per_contact` together
//    (MaxContactLocks): the largest first, until the rest is within;
//  - all clients' backends past `table_percent` of the table together (ClientLockTablePercent):
//    the largest first, until the rest is within; the other part stays for the server's own
//    sessions, new logins and maintenance.
// A statement running there is cancelled and fails with ORA-01013 and the reason, and the
// transaction is rolled back; an idle transaction is rolled back, and the session's next
// statement that may change data, or its next commit, fails so. Each end is a '!' line in the
// server log. Only a transaction that is still the one counted is ended (the session's
// TransactionMark), so a client that committed meanwhile loses nothing. A statement may catch
// its cancel and go on taking locks (PL/pgSQL can handle query_canceled): a transaction still
// past a bound kCancelRounds looks after its statement was cancelled loses its backend
// (TOSCM::EndStuckBackend), and the statement fails with the reason.
//
// Threads: the constructor starts the thread; Stop (and the destructor) may be called from
// any one thread. The session manager and the registry of other backends must outlive the
// watch.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/session.h"
#include "server/core/sessions/client_backend.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/sessions/user_backends.h"

namespace talvex::core {

// How often the watch counts. Measured here (server/core/sessions/README.md), one backend
// adds at most ~2,500 entries in one statement that reaches every relation it may name (the
// schema's, the catalog's and its 500 temporary ones), and ~5,000 a second by the roads that
// grow with its statements (temporary objects made and dropped, savepoints): between two
// looks one contact's 64 backends take at most ~240,000, well within the 563,200 entries of
// the run cluster (scripts/db); a look reads the table in 1 to 4 ms.
inline constexpr std::chrono::milliseconds kLockWatchPeriod{250};

// Looks a cancelled statement has to end its transaction before its backend is ended.
inline constexpr int kCancelRounds = 2;

struct LockBounds {
  int per_session = 4000;   // MaxSessionLocks
  int per_contact = 16000;  // MaxContactLocks
  int table_percent = 50;   // ClientLockTablePercent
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
  struct Monitor {
    db::Session session;
    long long table = 0;   // the lock table's entries, read at log-on
    bool failing = false;  // its failure logged, until a round goes well
    // Logs `line` ('?') unless a failure is logged already, and logs off: the next round logs
    // on again.
    void Fail(const std::string& line);
  };
  void Run();
  void Round();
  // Counts and judges the backends of service conn_id.
  void Watch(int conn_id, std::vector<ClientBackend>& backends);
  // The service's monitor, logged on; nullptr (logged once) when it cannot be.
  Monitor* MonitorOf(int conn_id);
  // A statement cancelled for what its transaction held, while that transaction lasts.
  struct SentCancel {
    std::uint64_t transaction;  // the session's TransactionMark when cancelled
    int looks = 0;              // looks since
  };
  struct Counted;
  // Ends c's transaction, if it is still the one counted, telling its user `reason`; `bound`
  // names the setting for the log; past kCancelRounds of a cancel it went on after, its
  // backend. Its entries no longer count this look.
  void End(int conn_id, Counted& c, const std::string& reason, const std::string& bound);
  // Ends the largest of `group` first, until those left hold at most `bound` together;
  // reason(held, c) tells c's user why.
  template <typename Reason>
  void EndLargest(int conn_id, std::vector<Counted*> group, long long bound, const Reason& reason,
                  const std::string& setting);

  TOSCM& oscm_;
  const UserBackends& others_;
  const LockBounds bounds_;
  const std::chrono::milliseconds period_;
  std::map<int, std::unique_ptr<Monitor>> monitors_;  // the thread's own
  std::map<std::pair<int, int>, SentCancel> cancels_;  // by service and backend; the thread's own
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;  // GUARDED_BY(mutex_)
  std::thread thread_;
};

}  // namespace talvex::core
