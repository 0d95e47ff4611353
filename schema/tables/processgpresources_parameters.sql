-- The parameters of a process resource group (their rows live in allparameters). A row goes
-- with its group and with its parameter.
CREATE TABLE processgpresources_parameters (
  pg_id integer NOT NULL REFERENCES process_groupresources (pg_id) ON DELETE CASCADE,
  param_id integer NOT NULL REFERENCES allparameters (param_id) ON DELETE CASCADE);
CREATE INDEX processgpresources_parameters_group ON processgpresources_parameters (pg_id);
CREATE INDEX processgpresources_parameters_parameter ON processgpresources_parameters (param_id);
