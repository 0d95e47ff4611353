#pragma once
// The report job worker: runs the report jobs that PKG_MDB_REPORT's job functions queue in
// report_jobs. A few threads per database service, each on a session of its own (logged on
// with the service's logon values and labelled, apart from every client's session). A thread
// claims the oldest queued job of a user who has none running, marks it running and commits,
// runs PKG_MDB_REPORT.RUN_JOB in a transaction of its own and records the job done, or failed
// with the error. While a job runs, the thread holds the advisory locks (7206, job) and
// (7207, user) on a lock connection of its own, which logs on as the guard's role and runs
// nothing but the owner's routines that take, release and test those keys (no client's SQL may
// call them, and no text a job runs reaches that connection): a running job whose lock no
// session holds was left by a stopped server or a lost session, and is queued again once, then
// failed; a user's next job waits until the user's lock is free, so one user's jobs run one at
// a time while other users' run beside them. A lock connection lost while a job runs leaves
// that run's outcome unrecorded (rolled back; what RUN_JOB wrote stays, as after a lost
// session): the job stays running without its lock, and a recovery runs it again. Two workers on one database (two services, two servers) never run one job twice, nor
// two jobs of one user at once: the claim skips rows another session has locked and users
// whose lock another session holds. Every statement of a job runs within the options' time
// bound: one past it is cancelled and fails the job, and the thread goes on with the next; one
// that goes on after its cancels (stored SQL may catch them) has its session ended through the
// lock connection (the guard's kill_session), and the job's outcome is written on a new one.
// While a job runs, its session is counted as a backend of the job's user's contact by the
// watch of the database's lock table (core::ProcessUserBackends), whose end of its
// transaction fails the job with the watch's reason. What a job's stored SQL leaves on the
// session is set back at the job's end, as at the end of a client's call, before the next
// user's job; a session that cannot be set back (temp_buffers raised and used by temporary
// tables) loses its backend, and the job fails saying so.
//
// It knows no remote object: the server's Start operations wake it (WakeWorkers) once they
// committed a job; otherwise it looks every poll interval.
//
// Threads: the constructor starts the threads; Stop (and the destructor) may be called from
// any one thread. WakeWorkers is safe from any thread.
#include <chrono>
#include <memory>
#include <vector>

#include "server/core/settings/settings.h"

namespace talvex::report_jobs {

// How much later than a job's time bound the database's own statement_timeout ends a statement:
// the server's cancel comes first (its error names the bound), and a backend whose server went
// away meanwhile is still ended.
inline constexpr std::chrono::seconds kDatabaseBoundAfter{30};

struct WorkerOptions {
  // How long a thread waits for a wake before it looks at the queue again.
  std::chrono::milliseconds poll = std::chrono::seconds(3);
  // Threads per service: how many jobs of different users run at once on it.
  int threads_per_service = 1;
  // How long one statement of a job may run before the access layer cancels it (the
  // database's own statement_timeout is set kDatabaseBoundAfter later, for a backend whose
  // server is gone); 0: no bound.
  std::chrono::seconds statement_seconds{0};
};

class JobWorker {
 public:
  // Starts the options' threads per service. A service that cannot be logged on to is logged
  // and tried again at every poll.
  explicit JobWorker(const std::vector<core::TSConnect>& services, WorkerOptions options = {});
  // Stop.
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // Ends the threads and logs their sessions off. A job running now is cancelled and queued
  // again, to run after the next start; its cancel is repeated until the thread ends, so the
  // stop takes as long as the database needs to cancel a statement. Runs once.
  void Stop();

 private:
  class Runner;
  std::vector<std::unique_ptr<Runner>> runners_;
  bool stopped_ = false;
};

// Wakes every worker of the process: a job was committed.
void WakeWorkers();

}  // namespace talvex::report_jobs
