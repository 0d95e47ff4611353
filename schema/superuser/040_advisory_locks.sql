-- PostgreSQL's advisory locks are every role's to take (EXECUTE to PUBLIC), with any keys and
-- as many as the shared lock table holds: every client session is the server's role, so one
-- client's SQL could fill that table (every backend, new logins and the superuser's included,
-- then fails with "out of shared memory") or hold the keys of the server's own locks (the report
-- job worker's) and of other users' user locks. In this database only the schema's owner (psql
-- variable schema_owner) may call them: the server's locks go through the owner's routines,
-- which take them in key spaces of their own and within bounds (dbms_lock,
-- compat/070_dbms_lock.sql; the report jobs' locks, functions/report_job_locks.sql). Every form:
-- session and transaction level, exclusive and shared, try and wait, and the unlocks.
SELECT set_config('talvex.schema_owner', :'schema_owner', false);

DO $$
DECLARE
  f regprocedure;
BEGIN
  FOR f IN SELECT p.oid FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
              AND p.proname ~ '^pg_(try_)?advisory_' LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, current_setting('talvex.schema_owner'));
  END LOOP;
END
$$;
