#include "server/report_jobs/job_statements.h"

namespace talvex::report_jobs {
namespace {

using db::otFloat;
using db::otInteger;
using db::otString;

const db::StatementSet kJobs("report jobs", {
    // The job_running lines of jobs that ended.
    {"ForgetEnded",
     "delete from job_running j where exists (select 1 from report_jobs r"
     " where r.job = j.job and r.state in ('done', 'failed'))"},
    // The oldest queued job of each user who has none running, oldest first: the jobs a claim
    // may take. A user whose job another worker claims meanwhile is refused by the user's lock.
    {"NextJobs",
     "select min(q.job) as job from report_jobs q where q.state = 'queued' and not exists"
     " (select 1 from report_jobs r where r.user_id = q.user_id and r.state = 'running')"
     " group by q.user_id order by 1 limit 16"},
    {"ClaimJob",
     "select job, kind, user_id from report_jobs where job = :JOB and state = 'queued'"
     " for update skip locked",
     {{"JOB", otInteger}}},
    // The database's own bound on each statement of the jobs (later than the server's, for a
    // backend whose server went away): set again before every job, so that nothing a job ran
    // can leave it changed for the next.
    {"SetTimeout", "select set_config('statement_timeout', :MS, false) as timeout from dual",
     {{"MS", otString}}},
    {"MarkRunning",
     "update report_jobs set state = 'running', started_at = localtimestamp(0),"
     " attempts = attempts + 1 where job = :JOB",
     {{"JOB", otInteger}}},
    {"RunJob", "select pkg_mdb_report.run_job(:JOB, :KEY) as written from dual",
     {{"JOB", otInteger}, {"KEY", otString}}},
    // An ACCESS job's tables, which the server fills, and each one's outcome.
    {"AccessTables",
     "select order_num, table_name, query_text, history_id, template_id"
     " from pkg_mdb_report.access_tables$(:JOB) order by order_num",
     {{"JOB", otInteger}}},
    {"AccessTableState",
     "update t_report set sql_state = :STATE where history_id = :HISTORY and order_num = :ORDER_NUM",
     {{"STATE", otString}, {"HISTORY", otFloat}, {"ORDER_NUM", otInteger}}},
    // The history row of an Access job that ended without its file: no report to find.
    {"ForgetHistory", "delete from doc_reports where id = :HISTORY", {{"HISTORY", otFloat}}},
    {"EndJob",
     "update report_jobs set state = :STATE, ended_at = localtimestamp(0), message = :MESSAGE"
     " where job = :JOB",
     {{"STATE", otString}, {"MESSAGE", otString}, {"JOB", otInteger}}},
    {"TraceJob", "insert into job_trace (job, job_message) values (:JOB, :MESSAGE)",
     {{"JOB", otInteger}, {"MESSAGE", otString}}},
    {"ForgetRunning", "delete from job_running where job = :JOB", {{"JOB", otInteger}}},
    // A job a stopping server cancelled: its start does not count.
    {"RequeueJob",
     "update report_jobs set state = 'queued', started_at = null, attempts = attempts - 1"
     " where job = :JOB",
     {{"JOB", otInteger}}},
});

// On the lock connection alone (schema/functions/report_job_locks.sql): while a job runs, it
// holds the locks (7206, job) and (7207, user), which mark the job as running there and the
// user as having one running.
const db::StatementSet kJobLocks("report job locks", {
    // Both or neither: false when another session holds either.
    {"TakeLocks", "select take_report_job_locks(:JOB, :USER_ID) as locked from dual",
     {{"JOB", otInteger}, {"USER_ID", otInteger}}},
    // Whether the job's lock was still held.
    {"ReleaseLocks", "select release_report_job_locks(:JOB, :USER_ID) as held from dual",
     {{"JOB", otInteger}, {"USER_ID", otInteger}}},
    // Running jobs whose lock no session holds: queued again after their first start, failed
    // after the second.
    {"RecoverJobs", "select recover_report_jobs() as recovered from dual"},
});

}  // namespace

const db::StatementSet& JobStatements() { return kJobs; }
const db::StatementSet& JobLockStatements() { return kJobLocks; }

}  // namespace talvex::report_jobs
