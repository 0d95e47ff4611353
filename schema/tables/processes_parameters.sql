-- The parameters of a process (their rows live in allparameters). A row goes with its process
-- and with its parameter.
CREATE TABLE processes_parameters (
  process_id integer NOT NULL REFERENCES processes (process_id) ON DELETE CASCADE,
  param_id integer NOT NULL REFERENCES allparameters (param_id) ON DELETE CASCADE);
CREATE INDEX processes_parameters_process ON processes_parameters (process_id);
CREATE INDEX processes_parameters_parameter ON processes_parameters (param_id);
