-- The resources of a process resource group as the group list shows them: their names (the
-- system name of an unnamed one) in that order, joined by ", "; NULL when the group holds none.
CREATE OR REPLACE FUNCTION get_pg_resources(p_pg_id integer) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT string_agg(n.name, ', ' ORDER BY n.name)
    FROM (SELECT coalesce(nullif(r.name, ''), r.descr) AS name
            FROM group_resources g JOIN resources r ON r.rs_id = g.rs_id
           WHERE g.pg_id = p_pg_id) n
$$;
