// The report job worker against a database: jobs run once and leave their outcome, a failing
// job its error, a job whose session went away is queued again once and then failed, a stop
// cancels a running job and queues it again, what a job's stored SQL sets on the session is set
// back before the next job, a job whose stored SQL catches every cancel loses its session and
// fails, and two workers share one queue.
#include "server/report_jobs/job_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/owner_session.h"
#include "platform/testing/test_database.h"
#include "server/report_jobs/tests/catching_every_cancel.h"

namespace talvex::report_jobs {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kUser = 1002;

class JobWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.LogOn(talvex::testing::ServerRole(), "", database_.conninfo());
    service_.Index = 0;
    service_.UserName = talvex::testing::ServerRole();
    service_.GuardUserName = talvex::testing::GuardRole();
    service_.ServiceName = database_.conninfo();
    service_.Descr = "test";
  }

  std::string Run(const std::string& sql) {
    db::Query q(&db_);
    q.SetSQL(sql);
    q.Execute();
    const std::string first = q.Active() && !q.Eof() && q.FieldCount() > 0 ? q.Field(0).AsString() : "";
    q.Close();
    db_.Commit();
    return first;
  }

  // Queues a job of `kind` for document `document` with the criteria text `criteries` (a
  // valid one when empty); its number.
  std::string Queue(const std::string& kind, int document, std::string criteries = {}) {
    if (criteries.empty()) {
      criteries = "begin TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(" +
                  std::to_string(kUser) + ",2);end;";
    }
    const std::string job = Run("select nextval('job_seq')");
    Run("insert into report_jobs (job, kind, document_id, user_id, criteries) values (" + job +
        ", '" + kind + "', " + std::to_string(document) + ", " + std::to_string(kUser) + ", $c$" +
        criteries + "$c$)");
    Run("insert into job_running (job, job_message) values (" + job + ", 'queued')");
    return job;
  }

  // The job's state once it ended (at most `within`).
  std::string Ended(const std::string& job, std::chrono::seconds within = 10s) {
    std::string state;
    for (int i = 0; i < within / 50ms; ++i) {
      WakeWorkers();
      state = Run("select state from report_jobs where job = " + job);
      if (state == "done" || state == "failed") return state;
      std::this_thread::sleep_for(50ms);
    }
    return state;
  }

  std::unique_ptr<JobWorker> NewWorker(int threads = 1, std::chrono::seconds statement_seconds = 0s) {
    return std::make_unique<JobWorker>(std::vector<core::TSConnect>(threads, service_),
                                       WorkerOptions{200ms, 1, statement_seconds});
  }

  // Runs `sql` as the schema's owner and commits.
  void RunAsOwner(const std::vector<std::string>& sql) {
    db::Session owner;
    talvex::testing::LogOnAsOwner(owner, database_.conninfo());
    for (const std::string& statement : sql) {
      db::Query q(&owner);
      q.SetSQL(statement);
      q.Execute();
    }
    owner.Commit();
  }

  talvex::testing::TestDatabase database_;
  db::Session db_;
  core::TSConnect service_;
};

TEST_F(JobWorkerTest, JobsRunOnceAndLeaveTheirOutcome) {
  const std::string done = Queue("QUERY", 5);
  const std::string other_user =
      Queue("HTML", 5, "begin TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(7,2);end;");
  const std::string malformed = Queue(
      "HTML", 5, "begin TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(1002,2); delete from"
                 " t_report; end;");
  auto worker = NewWorker();
  EXPECT_EQ(Ended(done), "done");
  EXPECT_EQ(Run("select count(*) from t_report where doc_rep_id = 5 and ct_item_id = 1002"), "1");
  for (const std::string& job : {other_user, malformed}) {
    EXPECT_EQ(Ended(job), "failed");
    EXPECT_NE(Run("select message from report_jobs where job = " + job).find("ORA-20010"),
              std::string::npos);
    EXPECT_EQ(Run("select count(*) from job_trace where job = " + job +
                  " and job_message like 'Ошибка: %ORA-20010%'"),
              "1");
  }
  for (const std::string& job : {done, other_user, malformed}) {
    EXPECT_EQ(Run("select attempts from report_jobs where job = " + job), "1");
    EXPECT_EQ(Run("select count(*) from job_running where job = " + job), "0");
  }
}

TEST_F(JobWorkerTest, JobsLeftRunningAreQueuedAgainOnceThenFailed) {
  const std::string first = Queue("QUERY", 6), second = Queue("QUERY", 6);
  Run("update report_jobs set state = 'running', attempts = 1 where job = " + first);
  Run("update report_jobs set state = 'running', attempts = 2 where job = " + second);
  auto worker = NewWorker();
  // Queued again and run: its second start.
  EXPECT_EQ(Ended(first), "done");
  EXPECT_EQ(Run("select attempts from report_jobs where job = " + first), "2");
  EXPECT_EQ(Ended(second), "failed");
  EXPECT_EQ(Run("select message from report_jobs where job = " + second),
            "Задание прервано: сервер остановлен или сессия потеряна");
  EXPECT_EQ(Run("select count(*) from job_running where job = " + second), "0");
}

TEST_F(JobWorkerTest, AStopCancelsTheRunningJobAndQueuesItAgain) {
  // The job's insert into t_report waits for this lock.
  db::Query lock(&db_);
  lock.SetSQL("lock table t_report in exclusive mode");
  const std::string job = Queue("QUERY", 7);
  lock.Execute();
  auto worker = NewWorker();
  for (int i = 0; i < 200; ++i) {
    db::Query q(&db_);
    q.SetSQL("select state from report_jobs where job = " + job);
    q.Execute();
    if (q.Field(0).AsString() == "running") break;
    std::this_thread::sleep_for(50ms);
  }
  // The stop cancels the job, which waits for this test's lock: a stop that waited for it
  // would never end, and the job would not be queued again.
  worker->Stop();
  db_.Rollback();
  EXPECT_EQ(Run("select state || ' ' || attempts from report_jobs where job = " + job),
            "queued 0");

  worker = NewWorker();
  EXPECT_EQ(Ended(job), "done");
  EXPECT_EQ(Run("select attempts from report_jobs where job = " + job), "1");
}

// The job's and its user's locks are held on a connection of the guard's role, never on the
// session that runs the job's texts; when that connection is lost while the job runs, the run's
// outcome is not recorded (what RUN_JOB wrote in its own transaction stays, as after a lost
// session), and the recovery runs the job again.
TEST_F(JobWorkerTest, TheLocksLiveOnTheGuardsConnectionAndALostOneLeavesTheJobToTheRecovery) {
  db::Query lock(&db_);
  lock.SetSQL("lock table t_report in exclusive mode");  // the job's insert waits for it
  const std::string job = Queue("QUERY", 8);
  lock.Execute();
  auto worker = NewWorker();
  const std::string holders =
      "select coalesce(string_agg(l.classid || ':' || l.objid || ':' || a.usename, ',' order by l.classid), '')"
      " from pg_locks l join pg_stat_activity a on a.pid = l.pid where l.locktype = 'advisory'"
      " and l.database = (select oid from pg_database where datname = current_database())";
  const std::string expected = "7206:" + job + ":" + talvex::testing::GuardRole() + ",7207:" +
                               std::to_string(kUser) + ":" + talvex::testing::GuardRole();
  std::string held;
  for (int i = 0; i < 200 && held != expected; ++i) {
    std::this_thread::sleep_for(50ms);
    held = database_.RunAsSuperuser(holders);
  }
  EXPECT_EQ(held, expected);
  EXPECT_EQ(database_.RunAsSuperuser(
                "select count(pg_terminate_backend(l.pid)) from pg_locks l"
                " where l.locktype = 'advisory' and l.classid = 7206 and l.objid = " + job +
                " and l.database = (select oid from pg_database where datname = current_database())"),
            "1");
  db_.Rollback();  // the run goes on and ends, without its lock
  EXPECT_EQ(Ended(job), "done");
  EXPECT_EQ(Run("select attempts from report_jobs where job = " + job), "2");
  EXPECT_EQ(Run("select count(*) from t_report where doc_rep_id = 8"), "2");  // one a run
}

TEST_F(JobWorkerTest, TwoWorkersOnOneDatabaseRunEachJobOnce) {
  std::vector<std::string> jobs;
  for (int i = 0; i < 30; ++i) jobs.push_back(Queue("QUERY", 1000 + i));
  auto one = NewWorker(2);
  auto two = NewWorker(2);
  for (const std::string& job : jobs) EXPECT_EQ(Ended(job), "done");
  one.reset();
  two.reset();
  EXPECT_EQ(Run("select count(*) from report_jobs where state = 'done' and attempts = 1"), "30");
  EXPECT_EQ(Run("select count(*) from t_report where doc_rep_id between 1000 and 1029"), "30");
  EXPECT_EQ(Run("select count(*) from job_trace where job_message like '%: запуск'"), "30");
}

// Two workers (as two servers) of two threads each on one queue: one user's jobs run one at a
// time, while two users' run side by side. Each job's trace lines are numbered as they are
// written (inside the job), and its start is made slow, so that jobs that overlap show.
TEST_F(JobWorkerTest, OneUsersJobsRunOneAtATimeWhileOtherUsersRunBeside) {
  RunAsOwner({
           "create table trace_order (n serial, job integer, user_id integer, message text)",
           "grant select, insert on trace_order to public",
           "grant usage on sequence trace_order_n_seq to public",
           "create function trace_order() returns trigger language plpgsql as $$ begin"
           " insert into trace_order (job, user_id, message) select new.job, r.user_id, new.job_message"
           " from report_jobs r where r.job = new.job;"
           " if new.job_message like '%: запуск' then perform pg_sleep(0.05); end if;"
           " return new; end $$",
           "create trigger trace_order after insert on job_trace for each row execute function trace_order()"});
  std::vector<std::string> jobs;
  for (int i = 0; i < 8; ++i) {
    jobs.push_back(Queue("QUERY", 2000 + i));
    jobs.push_back(Queue("QUERY", 2100 + i,
                         "begin TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(1003,2);end;"));
    Run("update report_jobs set user_id = 1003 where job = " + jobs.back());
  }
  auto one = NewWorker(2);
  auto two = NewWorker(2);
  for (const std::string& job : jobs) EXPECT_EQ(Ended(job), "done");
  one.reset();
  two.reset();
  // Per user, each start is followed by its own job's lines up to its end.
  EXPECT_EQ(Run("select count(*) from (select job, lead(job) over (partition by user_id order by n)"
                " as next, message from trace_order) t"
                " where message like '%: запуск' and next is distinct from job"),
            "0");
  // Between one user's start and end, the other user's jobs wrote lines.
  EXPECT_NE(Run("select count(*) from trace_order a join trace_order b on b.job = a.job"
                " and b.message like '%: выполнено%' join trace_order o on o.n between a.n and b.n"
                " and o.user_id <> a.user_id where a.message like '%: запуск'"),
            "0");
}

// One session serves one user's job after another's: what a job's stored SQL (here a trigger
// of the trace line RUN_JOB writes first) sets on it is set back at the job's end. A raised
// work_mem comes back to the log-on value for the next job; temporary tables on a raised
// temp_buffers cannot be set back: that job loses its session and fails saying why, once, and
// the next one runs on a new session.
TEST_F(JobWorkerTest, WhatAJobSetsOnItsSessionIsSetBackBeforeTheNextJob) {
  RunAsOwner({"create table job_settings (job integer, work_mem text, temp_buffers text, backend integer)",
              "grant select, insert on job_settings to public",
              "create function job_settings() returns trigger language plpgsql as $$"
              " declare document integer := (select document_id from report_jobs r where r.job = new.job); begin"
              " if new.job_message not like '%: запуск' then return new; end if;"
              " insert into job_settings values (new.job, current_setting('work_mem'),"
              " current_setting('temp_buffers'), pg_backend_pid());"
              " if document = 11 then perform set_config('work_mem', '64MB', false); end if;"
              " if document = 12 then perform set_config('temp_buffers', '8MB', false);"
              " create temp table job_rows (n integer); insert into job_rows values (1); end if;"
              " return new; end $$",
              "create trigger job_settings after insert on job_trace for each row execute function job_settings()"});
  const std::string raising = Queue("QUERY", 11), after_raising = Queue("QUERY", 13);
  const std::string keeping = Queue("QUERY", 12), after_keeping = Queue("QUERY", 14);
  auto worker = NewWorker();
  const auto seen = [&](const std::string& job, const char* column) {
    return Run(std::string("select ") + column + " from job_settings where job = " + job);
  };
  EXPECT_EQ(Ended(raising), "done");
  EXPECT_EQ(Ended(after_raising), "done");
  EXPECT_EQ(seen(after_raising, "work_mem"), "4MB");

  EXPECT_EQ(Ended(keeping), "failed");
  const std::string why = Run("select message from report_jobs where job = " + keeping);
  EXPECT_EQ(why.rfind("ORA-00028: your session has been killed: its SQL raised temp_buffers and used temporary tables",
                      0),
            0u)
      << why;
  EXPECT_EQ(Run("select attempts from report_jobs where job = " + keeping), "1");
  EXPECT_EQ(Run("select count(*) from job_running where job = " + keeping), "0");
  EXPECT_EQ(Ended(after_keeping), "done");
  EXPECT_EQ(seen(after_keeping, "temp_buffers"), "1MB");
  EXPECT_NE(seen(after_keeping, "backend"), seen(after_raising, "backend"));
}

// Stored SQL that a job runs (here a trigger of the trace line RUN_JOB writes first) may catch
// every cancel: past the job's time bound the statement is cancelled again each second, and
// after ten seconds of that its backend is ended through the worker's lock connection. The job
// fails saying so, once (it is not left to the recovery), and the worker goes on with another
// user's job on a new session.
TEST_F(JobWorkerTest, AJobThatCatchesEveryCancelLosesItsSessionAndTheWorkerGoesOn) {
  RunAsOwner({
      std::string("create function catch_every_cancel() returns trigger language plpgsql as $$ begin"
                  " if new.job_message like '%: запуск' and exists (select 1 from report_jobs r"
                  " where r.job = new.job and r.user_id = 1004) then ") +
          testing::kSleepThroughCancels + " end if; return new; end $$",
      "create trigger catch_every_cancel after insert on job_trace for each row"
      " execute function catch_every_cancel()"});
  const std::string past_the_bound =
      "ORA-01013: user requested cancel of current operation: the statement ran longer than the 2 s a report"
      " job's statement may run";
  std::string stuck;
  const std::string message = testing::RunUntilTheCancelsAreCaught(
      [&] {
        stuck = Queue("QUERY", 9, "begin TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(1004,2);end;");
        Run("update report_jobs set user_id = 1004 where job = " + stuck);
        const std::string next = Queue("QUERY", 10);
        auto worker = NewWorker(1, 2s);
        EXPECT_EQ(Ended(stuck, 60s), "failed");
        EXPECT_EQ(Ended(next), "done");
        return Run("select message from report_jobs where job = " + stuck);
      },
      past_the_bound);
  EXPECT_EQ(message, past_the_bound + "; the statement went on after it was cancelled, and its session was ended");
  EXPECT_EQ(Run("select attempts from report_jobs where job = " + stuck), "1");
  EXPECT_EQ(Run("select string_agg(job_message, ' | ') from job_trace where job = " + stuck), "Ошибка: " + message);
  EXPECT_EQ(Run("select count(*) from job_running where job = " + stuck), "0");
  EXPECT_EQ(database_.RunAsSuperuser("select count(*) from pg_stat_activity where wait_event = 'PgSleep'"
                                     " and datname = current_database()"),
            "0");
}

}  // namespace
}  // namespace talvex::report_jobs
