-- The roles that may use a parameter, and whether each may edit it (canedit). A row goes with
-- its parameter.
CREATE TABLE roles_parameter (
  param_id integer NOT NULL REFERENCES allparameters (param_id) ON DELETE CASCADE,
  role_code integer NOT NULL,
  canedit integer,
  PRIMARY KEY (param_id, role_code));
