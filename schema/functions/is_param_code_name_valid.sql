-- How many parameters of another type than p_param_type already have the code name p_code_name
-- (0: the code name is free for that type). A parameter's type is the link table that holds it:
-- 1 resources_parameters, 2 processes_parameters, 3 processgpresources_parameters. A NULL code
-- name is taken by nobody.
CREATE OR REPLACE FUNCTION is_param_code_name_valid(p_code_name text, p_param_type integer)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT count(*)::integer
    FROM allparameters p
   WHERE p.code_name = p_code_name
     AND ((p_param_type <> 1 AND EXISTS (SELECT 1 FROM resources_parameters l
                                           WHERE l.param_id = p.param_id))
       OR (p_param_type <> 2 AND EXISTS (SELECT 1 FROM processes_parameters l
                                           WHERE l.param_id = p.param_id))
       OR (p_param_type <> 3 AND EXISTS (SELECT 1 FROM processgpresources_parameters l
                                           WHERE l.param_id = p.param_id)))
$$;
