-- The messages a database job left while it ran, kept after it ended (job_running holds the
-- jobs still queued or running).
CREATE TABLE IF NOT EXISTS job_trace (
  job integer NOT NULL,
  job_timestamp timestamp NOT NULL DEFAULT localtimestamp(0),
  job_message text);
CREATE INDEX IF NOT EXISTS job_trace_job ON job_trace (job);
