-- The route of a process as the process list shows it: the descriptions of the processes that
-- follow it, in their execution order, joined by ", "; NULL when none follows.
CREATE OR REPLACE FUNCTION get_traceproc_str(p_process_id integer) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT string_agg(coalesce(p.process_descr, ''), ', '
                    ORDER BY p.execution_order, p.process_id)
    FROM process_trace t JOIN processes p ON p.process_id = t.nextprocess_id
   WHERE t.process_id = p_process_id
$$;
