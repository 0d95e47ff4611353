#include "server/report_jobs/job_worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/call/call_scope.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/sessions/role_settings_log.h"
#include "server/core/sessions/stuck_backend.h"
#include "server/core/sessions/user_backends.h"
#include "server/core/users/contact_memory.h"
#include "server/report_jobs/access_job.h"
#include "server/report_jobs/job_statements.h"

namespace talvex::report_jobs {
namespace {

// How often a stop repeats its cancel while a thread still runs a job.
constexpr std::chrono::milliseconds kCancelRepeat{50};

// Whose statements a job's time bound names in its refusal.
constexpr const char* kJobStatement = "a report job's statement";

class Wakeable {
 public:
  virtual ~Wakeable() = default;
  virtual void Wake() = 0;
};

// Marks a session a client's for as long as it lives (db::Session::SetClientSession).
struct ClientWhileJob {
  explicit ClientWhileJob(db::Session& session) : session(session) { session.SetClientSession(true); }
  ~ClientWhileJob() { session.SetClientSession(false); }
  ClientWhileJob(const ClientWhileJob&) = delete;
  ClientWhileJob& operator=(const ClientWhileJob&) = delete;
  db::Session& session;
};

// The workers of the process, for WakeWorkers.
std::mutex workers_mutex;
std::vector<Wakeable*> workers;

}  // namespace

void WakeWorkers() {
  std::lock_guard lock(workers_mutex);
  for (Wakeable* worker : workers) worker->Wake();
}

// One service's thread, its session and its lock connection.
class JobWorker::Runner final : public Wakeable {
 public:
  Runner(core::TSConnect service, WorkerOptions options)
      : service_(std::move(service)), options_(options) {
    session_->SetName("ReportJobs");
    session_->SetThreadSafe(true);
    session_->SetRollbackOnDisconnect(true);
    // A job's statements run within its time bound (RunNextJob's scope, which marks the
    // session a client's while the job runs), and one that goes on after the cancels (stored
    // SQL may catch them) has its backend ended through the lock connection, the guard's:
    // called on this thread, which holds that connection.
    session_->SetStuckBackendEnder([this](int backend) {
      core::EndStuckBackendThrough(&locks_, backend, "Задания отчетов (" + service_.Descr + ")");
    });
    locks_.SetRollbackOnDisconnect(true);
    {
      std::lock_guard lock(workers_mutex);
      workers.push_back(this);
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~Runner() override {
    Stop();
    std::lock_guard lock(workers_mutex);
    workers.erase(std::remove(workers.begin(), workers.end(), this), workers.end());
  }

  void Wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    wake_.notify_one();
  }

  // Tells the thread to end; it ends once its round does.
  void BeginStop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
  }

  // BeginStop, then waits for the thread, cancelling the job it runs until it ends.
  void Stop() {
    if (!thread_.joinable()) return;
    BeginStop();
    while (!finished_) {
      if (running_job_ != 0) session_->Break();
      std::unique_lock lock(mutex_);
      ended_.wait_for(lock, kCancelRepeat, [this] { return finished_.load(); });
    }
    thread_.join();
  }

 private:
  void Run() {
    while (!stopping_) {
      try {
        LogOnIfNeeded();
        Recover();
        while (!stopping_ && RunNextJob()) {
        }
        failing_ = false;
      } catch (const std::exception& e) {
        Failed(e.what());
      }
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, options_.poll, [this] { return woken_ || stopping_.load(); });
      woken_ = false;
    }
    try {
      if (session_->Connected()) session_->LogOff();
    } catch (const std::exception& e) {
      core::LogMessage(std::string("Задания отчетов : Error during LogOff() : ") + e.what(), '?');
    }
    DropLocks();
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    ended_.notify_all();
  }

  // A failure outside a job: logged once until a round goes well, the transaction dropped and
  // whatever lock the lock connection held let go with it.
  void Failed(const std::string& error) {
    if (!failing_) core::LogMessage("Задания отчетов (" + service_.Descr + ") : " + error, '?');
    failing_ = true;
    try {
      if (session_->Connected()) session_->Rollback();
    } catch (const std::exception&) {
      // The connection is gone: the next round logs on again.
    }
    DropLocks();
  }

  void LogOnIfNeeded() {
    if (!session_->Connected() || session_->CheckConnection(false) == db::ccError) LogOnJobSession();
    // The locks' connection runs nothing but their statements, as the guard's role: no text a
    // job runs (its report queries, RUN_JOB's stored ones) can reach the keys. Held between
    // rounds; a lost one is found by the next statement's failure, which logs it off.
    if (!locks_.Connected()) {
      locks_.LogOn(service_.GuardUserName.empty() ? core::kDefaultGuardUserName : service_.GuardUserName,
                   service_.GuardPassword, service_.ServiceName);
    }
  }

  // The job session, logged on anew and labelled.
  void LogOnJobSession() {
    session_->LogOn(service_.UserName, service_.Password, service_.ServiceName);
    core::LabelSession(*session_, "QOR", "Задания отчетов", "REPORT_JOBS/" + service_.Descr);
    session_->Commit();
  }

  // Logs the lock connection off: every lock it held goes with it. Never throws.
  void DropLocks() {
    try {
      locks_.LogOff();
    } catch (const std::exception&) {
      // Closed all the same.
    }
  }

  // Running jobs whose lock no session holds go back to the queue, or fail; the job_running
  // lines of jobs that ended go.
  void Recover() {
    db::Query recover(&locks_);
    JobLockStatements().Define(recover, "RecoverJobs");
    recover.Execute();
    locks_.Commit();
    db::Query forget(session_.get());
    JobStatements().Define(forget, "ForgetEnded");
    forget.Execute();
    session_->Commit();
  }

  // A claimed job: its row marked running and committed, its lock and its user's held.
  struct Claimed {
    int32_t job = 0;
    int32_t user_id = 0;
    bool access = false;
  };

  // Claims the oldest queued job of a user who has none running; nullopt when there is none.
  std::optional<Claimed> Claim() {
    std::vector<int32_t> candidates;
    {
      db::Query next(session_.get());
      JobStatements().Define(next, "NextJobs");
      next.Execute();
      for (; !next.Eof(); next.Next()) candidates.push_back(static_cast<int32_t>(next.Field("JOB").AsInteger()));
    }
    for (const int32_t job : candidates) {
      db::Query& row = Execute("ClaimJob", job);
      if (row.Eof()) continue;  // claimed or ended meanwhile
      const Claimed claimed{job, static_cast<int32_t>(row.Field("USER_ID").AsInteger()),
                            row.Field("KIND").AsString() == "ACCESS"};
      // Another session runs one of the user's jobs (the user's next one waits for it), or has
      // just let this job go and holds it still (the next round takes it).
      if (!TakeLocks(claimed)) continue;
      try {
        Execute("MarkRunning", job);
        session_->Commit();
      } catch (const std::exception&) {
        session_->Rollback();
        DropLocks();
        throw;
      }
      return claimed;
    }
    session_->Rollback();
    return std::nullopt;
  }

  // Claims and runs a job; false when there is none to claim, or when the stop cancelled the
  // job.
  bool RunNextJob() {
    const std::optional<Claimed> claimed = Claim();
    if (!claimed) return false;
    const int32_t job = claimed->job;

    // Only the job's own statement is ever cancelled.
    std::string error;
    std::optional<AccessFill> fill;  // an Access job's tables, filled
    running_job_ = job;
    {
      // What the job reads is its user's, within the same share as the user's calls; its
      // statements run within its time bound; and its session counts with the user's sessions
      // in the database's lock table.
      call::Scope scope(core::ContactMemoryHolder(claimed->user_id), -1, false,
                        {static_cast<int>(options_.statement_seconds.count()), kJobStatement});
      const core::UserBackends::Registration counted =
          core::ProcessUserBackends().Add(service_.Index, claimed->user_id, session_);
      // A client's while its user's SQL runs; the server's own (claims, outcomes, the
      // recovery) before and after, which the lock watch keeps from waiting on a client.
      const ClientWhileJob client(*session_);
      try {
        if (stopping_) throw std::runtime_error("ORA-01013: user requested cancel of current operation");
        Execute("SetTimeout", "MS", DatabaseTimeout());
        db::Query& run = Define("RunJob", job);
        run.SetVariable("KEY", session_->LogOnKey());  // the job registers its user
        // RUN_JOB runs what the job's user stored: what that leaves on the session (raised
        // working memory, a LISTEN, the unnamed plan) is set back as the scope ends, before the
        // next user's job.
        session_->NoteUsersText();
        run.Execute();
        // The database lists an Access job's tables; the server fills them.
        if (claimed->access) {
          fill = FillAccessTables(*session_, job);
          if (fill->interrupted.empty()) WriteAccessFill(*session_, *fill);
        }
      } catch (const std::exception& e) {
        error = *e.what() != '\0' ? e.what() : "ORA-01013";
        fill.reset();  // what it wrote goes with the rest
      }
    }
    running_job_ = 0;
    if (fill && !fill->interrupted.empty()) error = fill->interrupted;
    // A set-back at the job's end that failed (temp_buffers raised and used by temporary
    // tables) ended the session's backend, and the job's transaction with it: the job fails
    // saying why, unless it failed already.
    const std::optional<db::OracleError> ended = session_->CollectEndReason();
    if (ended && error.empty()) {
      error = ended->what();
      fill.reset();  // what it wrote went with the rest
    }
    // A session ended under the job (its statement went on after its cancels, the lock watch
    // ended it, or its end's set-back failed) took the job's transaction with it: the outcome
    // is written on a new one, the job's locks held meanwhile.
    if (ended || !session_->Connected() || session_->ConnectionLost()) LogOnJobSession();
    const bool cancelled = !error.empty() && stopping_;
    try {
      if (error.empty()) {
        End(job, "done", {});
      } else if (cancelled) {
        session_->Rollback();
        Execute("RequeueJob", job);
      } else {
        // An Access job interrupted in a table: its tables say where it ended.
        session_->Rollback();
        if (fill) WriteAccessFill(*session_, *fill);
        End(job, "failed", error);
      }
      // Let go before the commit: until then this transaction holds the row. A job whose lock
      // went meanwhile (its connection lost) may have been recovered and run again elsewhere:
      // its outcome is not this run's to record.
      if (!ReleaseLocks(*claimed)) {
        throw std::runtime_error("блокировка задания " + std::to_string(job) +
                                 " потеряна во время его работы: его итог не записан");
      }
      session_->Commit();
    } catch (const std::exception&) {
      // The job stays running without its lock: the next round's recovery takes it up, and
      // the user's next jobs are not held up by a lock this worker would keep.
      try {
        session_->Rollback();
      } catch (const std::exception&) {
        // The job session is gone, and its transaction with it.
      }
      DropLocks();
      throw;
    }
    return !cancelled;
  }

  // The database's own statement_timeout for a job's statements, in milliseconds: later than
  // the job's bound, which the server enforces.
  std::string DatabaseTimeout() const {
    if (options_.statement_seconds.count() <= 0) return "0";
    return std::to_string(std::chrono::milliseconds(options_.statement_seconds + kDatabaseBoundAfter).count());
  }

  // The job's and its user's locks on the lock connection: both, or false with neither.
  bool TakeLocks(const Claimed& claimed) {
    return RunLocks("TakeLocks", claimed).Field("LOCKED").AsBoolean();
  }
  // Lets both go; false when the job's was no longer held.
  bool ReleaseLocks(const Claimed& claimed) {
    return RunLocks("ReleaseLocks", claimed).Field("HELD").AsBoolean();
  }
  db::Query& RunLocks(const char* name, const Claimed& claimed) {
    lock_query_.Close();
    JobLockStatements().Define(lock_query_, name);
    lock_query_.SetVariable("JOB", claimed.job);
    lock_query_.SetVariable("USER_ID", claimed.user_id);
    lock_query_.Execute();
    return lock_query_;
  }

  // The job's outcome, its trace line on failure, its job_running line gone; not committed.
  void End(int32_t job, const char* state, const std::string& error) {
    db::Query end(session_.get());
    JobStatements().Define(end, "EndJob");
    end.SetVariable("STATE", std::string(state));
    end.SetVariable("MESSAGE", error);
    end.SetVariable("JOB", job);
    end.Execute();
    if (!error.empty()) {
      db::Query trace(session_.get());
      JobStatements().Define(trace, "TraceJob");
      trace.SetVariable("JOB", job);
      trace.SetVariable("MESSAGE", "Ошибка: " + error);
      trace.Execute();
    }
    Execute("ForgetRunning", job);
  }

  // Runs statement `name` of the set with its one variable `variable` := value (JOB := job);
  // the query is left open for its row.
  template <typename T>
  db::Query& Define(const char* name, const char* variable, const T& value) {
    query_.Close();
    JobStatements().Define(query_, name);
    query_.SetVariable(variable, value);
    return query_;
  }
  db::Query& Define(const char* name, int32_t job) { return Define(name, "JOB", job); }
  template <typename T>
  db::Query& Execute(const char* name, const char* variable, const T& value) {
    Define(name, variable, value).Execute();
    return query_;
  }
  db::Query& Execute(const char* name, int32_t job) { return Execute(name, "JOB", job); }

  const core::TSConnect service_;
  const WorkerOptions options_;
  // The job session: the jobs' texts and the worker's own statements on them. Shared with the
  // registry of user backends while a job runs (the lock watch may end its transaction).
  const std::shared_ptr<db::Session> session_ = std::make_shared<db::Session>();
  db::Query query_{session_.get()};
  // The lock connection: the guard's role, nothing but JobLockStatements. Its thread's own.
  db::Session locks_;
  db::Query lock_query_{&locks_};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;   // a wake or the stop
  std::condition_variable ended_;  // the thread ended
  bool woken_ = false;             // GUARDED_BY(mutex_)
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int32_t> running_job_{0};
  bool failing_ = false;  // thread's own
};

JobWorker::JobWorker(const std::vector<core::TSConnect>& services, WorkerOptions options) {
  core::TakeRegistrationKeysAtLogOn();
  core::LogClearedRoleSettings();
  for (const core::TSConnect& service : services) {
    for (int i = 0; i < options.threads_per_service; ++i) {
      runners_.push_back(std::make_unique<Runner>(service, options));
    }
  }
}

JobWorker::~JobWorker() { Stop(); }

void JobWorker::Stop() {
  if (stopped_) return;
  stopped_ = true;
  for (auto& runner : runners_) runner->BeginStop();
  runners_.clear();
}

}  // namespace talvex::report_jobs
