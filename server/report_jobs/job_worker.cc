#include "server/report_jobs/job_worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/registration_key.h"
#include "server/report_jobs/access_job.h"
#include "server/report_jobs/job_statements.h"

namespace talvex::report_jobs {
namespace {

// How often a stop repeats its cancel while a thread still runs a job.
constexpr std::chrono::milliseconds kCancelRepeat{50};

class Wakeable {
 public:
  virtual ~Wakeable() = default;
  virtual void Wake() = 0;
};

// The workers of the process, for WakeWorkers.
std::mutex workers_mutex;
std::vector<Wakeable*> workers;

}  // namespace

void WakeWorkers() {
  std::lock_guard lock(workers_mutex);
  for (Wakeable* worker : workers) worker->Wake();
}

// One service's thread and its session.
class JobWorker::Runner final : public Wakeable {
 public:
  Runner(core::TSConnect service, WorkerOptions options)
      : service_(std::move(service)), options_(options) {
    session_.SetThreadSafe(true);
    session_.SetRollbackOnDisconnect(true);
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
      if (running_job_ != 0) session_.Break();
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
      if (session_.Connected()) session_.LogOff();
    } catch (const std::exception& e) {
      core::LogMessage(std::string("Задания отчетов : Error during LogOff() : ") + e.what(), '?');
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    ended_.notify_all();
  }

  // A failure outside a job: logged once until a round goes well, the transaction dropped.
  void Failed(const std::string& error) {
    if (!failing_) core::LogMessage("Задания отчетов (" + service_.Descr + ") : " + error, '?');
    failing_ = true;
    try {
      if (session_.Connected()) session_.Rollback();
    } catch (const std::exception&) {
      // The connection is gone: the next round logs on again.
    }
  }

  void LogOnIfNeeded() {
    if (session_.Connected() && session_.CheckConnection(false) != db::ccError) return;
    session_.LogOn(service_.UserName, service_.Password, service_.ServiceName);
    core::LabelSession(session_, "QOR", "Задания отчетов", "REPORT_JOBS/" + service_.Descr);
    session_.Commit();
  }

  // Running jobs whose session went away go back to the queue, or fail.
  void Recover() {
    db::Query recover(&session_);
    JobStatements().Define(recover, "RecoverJobs");
    recover.Execute();
    db::Query forget(&session_);
    JobStatements().Define(forget, "ForgetEnded");
    forget.Execute();
    session_.Commit();
  }

  // Claims and runs the oldest queued job; false when there is none to claim, or when the
  // stop cancelled the job.
  bool RunNextJob() {
    db::Query next(&session_);
    JobStatements().Define(next, "NextJob");
    next.Execute();
    if (next.Eof()) {
      session_.Rollback();
      return false;
    }
    const int32_t job = static_cast<int32_t>(next.Field("JOB").AsInteger());
    const bool access = next.Field("KIND").AsString() == "ACCESS";
    next.Close();
    if (!Execute("LockJob", job).Field("LOCKED").AsBoolean()) {
      // A session that has just let the job go holds it still: the next round takes it.
      session_.Rollback();
      return false;
    }
    try {
      Execute("MarkRunning", job);
      session_.Commit();
    } catch (const std::exception&) {
      session_.Rollback();
      Execute("UnlockJob", job);
      throw;
    }

    // Only the job's own statement is ever cancelled.
    std::string error;
    running_job_ = job;
    try {
      if (stopping_) throw std::runtime_error("ORA-01013: user requested cancel of current operation");
      db::Query& run = Define("RunJob", job);
      run.SetVariable("KEY", session_.LogOnKey());  // the job registers its user
      run.Execute();
      // The database lists an Access job's tables; the server fills them.
      if (access) FillAccessJob(session_, job);
    } catch (const std::exception& e) {
      error = *e.what() != '\0' ? e.what() : "ORA-01013";
    }
    running_job_ = 0;
    const bool cancelled = !error.empty() && stopping_;
    if (error.empty()) {
      End(job, "done", {});
    } else {
      session_.Rollback();
      if (cancelled) {
        Execute("RequeueJob", job);
      } else {
        End(job, "failed", error);
      }
    }
    // Let go before the commit: until then this transaction holds the row.
    Execute("UnlockJob", job);
    session_.Commit();
    return !cancelled;
  }

  // The job's outcome, its trace line on failure, its job_running line gone; not committed.
  void End(int32_t job, const char* state, const std::string& error) {
    db::Query end(&session_);
    JobStatements().Define(end, "EndJob");
    end.SetVariable("STATE", std::string(state));
    end.SetVariable("MESSAGE", error);
    end.SetVariable("JOB", job);
    end.Execute();
    if (!error.empty()) {
      db::Query trace(&session_);
      JobStatements().Define(trace, "TraceJob");
      trace.SetVariable("JOB", job);
      trace.SetVariable("MESSAGE", "Ошибка: " + error);
      trace.Execute();
    }
    Execute("ForgetRunning", job);
  }

  // Runs statement `name` of the set with JOB := job; the query is left open for its row.
  db::Query& Define(const char* name, int32_t job) {
    query_.Close();
    JobStatements().Define(query_, name);
    query_.SetVariable("JOB", job);
    return query_;
  }
  db::Query& Execute(const char* name, int32_t job) {
    Define(name, job).Execute();
    return query_;
  }

  const core::TSConnect service_;
  const WorkerOptions options_;
  db::Session session_;
  db::Query query_{&session_};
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
  for (const core::TSConnect& service : services) {
    runners_.push_back(std::make_unique<Runner>(service, options));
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
