#include "server/report_jobs/job_statements.h"

namespace talvex::report_jobs {
namespace {

using db::otFloat;
using db::otInteger;
using db::otString;

// The advisory lock (7206, job) marks a job as run by the session holding it.
const db::StatementSet kJobs("report jobs", {
    // Running jobs whose lock no session holds: queued again after their first start, failed
    // after the second. Rows that another worker's transaction holds are left to it.
    {"RecoverJobs",
     "with candidates as materialized (\n"
     "       select job from report_jobs where state = 'running' for update skip locked),\n"
     "     orphans as materialized (\n"
     "       select job from candidates where pg_try_advisory_xact_lock(7206, job))\n"
     "update report_jobs r\n"
     "   set state = case when r.attempts < 2 then 'queued' else 'failed' end,\n"
     "       started_at = case when r.attempts < 2 then null else r.started_at end,\n"
     "       ended_at = case when r.attempts < 2 then null else localtimestamp(0) end,\n"
     "       message = case when r.attempts < 2 then r.message\n"
     "                 else 'Задание прервано: сервер остановлен или сессия потеряна' end\n"
     "  from orphans o where r.job = o.job"},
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
    {"LockJob", "select pg_try_advisory_lock(7206, :JOB) as locked from dual",
     {{"JOB", otInteger}}},
    {"UnlockJob", "select pg_advisory_unlock(7206, :JOB) as unlocked from dual",
     {{"JOB", otInteger}}},
    // The user's lock (7207, user) is held while one of the user's jobs runs, on any server.
    {"LockUser", "select pg_try_advisory_lock(7207, :USER_ID) as locked from dual",
     {{"USER_ID", otInteger}}},
    {"UnlockUser", "select pg_advisory_unlock(7207, :USER_ID) as unlocked from dual",
     {{"USER_ID", otInteger}}},
    // How long each statement of the jobs may run: set again before every job, so that nothing
    // a job ran can leave it changed for the next.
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

}  // namespace

const db::StatementSet& JobStatements() { return kJobs; }

}  // namespace talvex::report_jobs
