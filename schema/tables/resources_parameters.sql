-- The parameters of a resource and its name settings for each: native 1 links the resource's
-- own parameter; native 0 holds the resource's name settings for a parameter it inherits from
-- an ancestor. rs_ident: the parameter takes part in the resource's display name, at
-- rs_ident_order. A row goes with its parameter and with its resource.
CREATE TABLE resources_parameters (
  param_id integer NOT NULL REFERENCES allparameters (param_id) ON DELETE CASCADE,
  rs_id integer NOT NULL REFERENCES resources (rs_id) ON DELETE CASCADE,
  rs_ident integer,
  rs_ident_order integer,
  name_prefix text,
  name_suffix text,
  show_null integer,
  null_value text,
  mu_visible integer,
  show_order integer,
  native integer NOT NULL DEFAULT 1);
CREATE INDEX resources_parameters_resource ON resources_parameters (rs_id, native);
CREATE INDEX resources_parameters_parameter ON resources_parameters (param_id);
