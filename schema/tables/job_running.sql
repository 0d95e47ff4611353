-- Database jobs that are queued or running, with their last message.
CREATE SEQUENCE job_seq;
CREATE TABLE job_running (
  job integer NOT NULL,
  job_timestamp timestamp NOT NULL DEFAULT localtimestamp(0),
  job_message text);
