-- The roles that may use a process. A row goes with its process.
CREATE TABLE roles_process (
  process_id integer NOT NULL REFERENCES processes (process_id) ON DELETE CASCADE,
  role_code integer NOT NULL,
  PRIMARY KEY (process_id, role_code));
