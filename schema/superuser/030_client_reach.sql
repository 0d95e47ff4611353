-- What every role may use in a new database but the schema's clients must not: large objects,
-- orafce's pipes and alerts, and advisory locks. Every client session is the server's role, so
-- a large object one session makes is every other client's to read, overwrite or unlink, a
-- pipe or an alert carries messages from one user's session to another's, and advisory locks,
-- with any keys and as many as the cluster's shared lock table holds, let one client's SQL fill
-- that table (every backend, new logins and the superuser's included, then fails with "out of
-- shared memory") or hold the keys of the server's own locks (the report job worker's) and of
-- other users' user locks. The server uses no large object, pipe or alert (contents too large
-- for one statement travel in pieces through a temporary table of the session's own,
-- functions/content_pieces.sql), and takes advisory locks through the owner's routines alone,
-- in key spaces of their own and within bounds (dbms_lock, compat/070_dbms_lock.sql; the report
-- jobs' locks, functions/report_job_locks.sql): only the owner (psql variable schema_owner) may
-- call those functions, every form (session and transaction level, exclusive and shared, try
-- and wait, and the unlocks).
SELECT set_config('talvex.schema_owner', :'schema_owner', false);

DO $$
DECLARE
  f regprocedure;
BEGIN
  FOR f IN SELECT p.oid FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
              AND (p.proname LIKE 'lo\_%' OR p.proname IN ('loread', 'lowrite')) LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
  FOR f IN SELECT p.oid FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace AND p.proname ~ '^pg_(try_)?advisory_' LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, current_setting('talvex.schema_owner'));
  END LOOP;
END
$$;
REVOKE USAGE ON SCHEMA dbms_pipe, dbms_alert FROM PUBLIC;
-- pg_notify queues a message of up to 8,000 bytes for every session listening on its channel,
-- as many as a statement calls it, and the server sends none: nobody may call it. The NOTIFY
-- and LISTEN commands, which no right governs, the access layer refuses in the texts it runs
-- and makes harmless where they come all the same (platform/db).
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_notify(text, text) FROM PUBLIC;
-- Large objects a server of an earlier schema staged and never unlinked (it stopped in the
-- middle of a file's write) are no one's now: they go.
SELECT lo_unlink(m.oid) FROM pg_catalog.pg_largeobject_metadata m;
