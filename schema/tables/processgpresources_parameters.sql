-- The parameters of a process resource group (their rows live in allparameters).
CREATE TABLE processgpresources_parameters (
  pg_id integer NOT NULL,
  param_id integer NOT NULL);
CREATE INDEX processgpresources_parameters_group ON processgpresources_parameters (pg_id);
CREATE INDEX processgpresources_parameters_parameter ON processgpresources_parameters (param_id);
