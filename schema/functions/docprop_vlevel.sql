-- The dependency level of a property: how many rows of doc_kind_prop_dependencies the chain
-- that starts at it passes (0 when it depends on nothing). A property met again on the chain
-- ends it, so a loop counts each of its rows once instead of walking for ever.
CREATE OR REPLACE FUNCTION docprop_vlevel(p_docprop_id integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE chain AS (
    SELECT d.dependent_docprop_id, d.docprop_id, ARRAY[d.dependent_docprop_id] AS path
      FROM doc_kind_prop_dependencies d WHERE d.dependent_docprop_id = p_docprop_id
    UNION ALL
    SELECT d.dependent_docprop_id, d.docprop_id, c.path || d.dependent_docprop_id
      FROM doc_kind_prop_dependencies d JOIN chain c ON d.dependent_docprop_id = c.docprop_id
     WHERE d.dependent_docprop_id <> ALL (c.path))
  SELECT count(*)::integer FROM chain
$$;
