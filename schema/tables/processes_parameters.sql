-- The parameters of a process (their rows live in allparameters).
CREATE TABLE processes_parameters (
  process_id integer NOT NULL,
  param_id integer NOT NULL);
CREATE INDEX processes_parameters_process ON processes_parameters (process_id);
CREATE INDEX processes_parameters_parameter ON processes_parameters (param_id);
