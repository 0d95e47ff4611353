-- The route of the processes: nextprocess_id follows process_id. A row goes with either of its
-- processes (the keys are added in processes.sql, which loads after this file).
CREATE TABLE process_trace (
  process_id integer NOT NULL,
  nextprocess_id integer NOT NULL,
  PRIMARY KEY (process_id, nextprocess_id));
CREATE INDEX process_trace_next ON process_trace (nextprocess_id);
