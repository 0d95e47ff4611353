-- Ending a client's database session: the administrators' user list (DropUserSession) and the
-- forced end of a registration (DropUser). Only the server's guard connections may call these
-- (rights/040_guard_role.sql); the server decides whose backend it is from its own record of
-- the backends it opened for each registration, and who may end it from its registry of
-- connected clients, never from anything a session's SQL can set (labels, rows, package
-- state). They run with the owner's rights (pg_signal_backend), which neither the server's role
-- nor the guard's holds.
--
-- A backend that may be ended: a client backend of this database, neither the caller's own nor
-- one of the caller's role (the guard connections) nor a superuser's.
CREATE OR REPLACE FUNCTION killable_session$(sid$ integer) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  -- Read afresh: the activity of other sessions is otherwise kept for the transaction.
  PERFORM pg_stat_clear_snapshot();
  RETURN EXISTS (
    SELECT 1 FROM pg_stat_activity a JOIN pg_roles r ON r.oid = a.usesysid
     WHERE a.pid = sid$ AND a.backend_type = 'client backend'
       AND a.datname = current_database() AND a.pid <> pg_backend_pid()
       AND a.usename <> session_user AND NOT r.rolsuper);
END
$$;

-- Ends one backend; ORA-20040 for one that may not be ended or that did not end.
CREATE OR REPLACE FUNCTION kill_session(sid$ integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF sid$ IS NULL OR NOT public.killable_session$(sid$) THEN
    RAISE EXCEPTION 'ORA-20040: session % is no client session of this database',
      coalesce(sid$::text, 'NULL');
  END IF;
  IF NOT pg_terminate_backend(sid$) THEN
    RAISE EXCEPTION 'ORA-20040: session % could not be ended', sid$;
  END IF;
END
$$;
