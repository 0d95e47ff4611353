-- Report jobs: queued by PKG_MDB_REPORT's job functions in the caller's transaction and run
-- by the server's report job worker (server/report_jobs), which claims the oldest queued row,
-- runs PKG_MDB_REPORT.RUN_JOB and records the outcome. A row stays after its job ended.
-- While a job runs, the worker's lock connection holds the advisory lock (7206, job): a running
-- row whose lock no session holds was left by a stopped server or a lost session
-- (functions/report_job_locks.sql).
CREATE TABLE report_jobs (
  job integer PRIMARY KEY,
  kind text NOT NULL CHECK (kind IN ('ACCESS', 'FILE', 'HTML', 'TABLES', 'QUERY')),
  document_id numeric NOT NULL,  -- the report document (the query document of a QUERY job)
  user_id integer NOT NULL,      -- the user the job runs for
  criteries text,                -- the job criteria text the server built
  state text NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'running', 'done', 'failed')),
  queued_at timestamp NOT NULL DEFAULT localtimestamp(0),
  started_at timestamp,
  ended_at timestamp,
  attempts integer NOT NULL DEFAULT 0,  -- runs begun and not given back by a server's stop
  message text,                         -- why it failed
  template_id numeric,                  -- ACCESS: the stored file of the Access template
  history_id numeric);                  -- ACCESS: the history row (doc_reports) of its file
CREATE INDEX report_jobs_queued ON report_jobs (job) WHERE state = 'queued';
CREATE INDEX report_jobs_running ON report_jobs (job) WHERE state = 'running';
