-- The script editor's role (psql variable script_role, a role that cannot log on): owns the
-- routines the administrators may replace from the script editor, every routine of the owner's
-- that does not run with the owner's rights, and may create routines in their schemas; nothing
-- else. Nor those that run with the owner's rights though they are no guard: an index's
-- expression (packed_codes) or a check constraint, which maintenance (ANALYZE, autovacuum,
-- REINDEX) evaluates as the table's owner. The guard's role takes it (SET LOCAL ROLE) for the one statement of a save and checks
-- what that statement made before it commits (server/kernel/kernel_script_source.cc). The
-- owner keeps the tables and the guards (SECURITY DEFINER) with their helpers, so that
-- PostgreSQL itself refuses a save that would replace one of them. A routine an upgrade makes
-- the owner's goes to this role when this file runs again. The server's role keeps its EXECUTE
-- (the rights move with the owner).
SELECT set_config('talvex.script_role', :'script_role', false);

DO $$
DECLARE
  script_role text := current_setting('talvex.script_role');
  s text;
  r regprocedure;
BEGIN
  -- In the owner's schemas (never a session's temporary one, where an upgrade keeps its own
  -- functions while it runs).
  CREATE TEMP VIEW script_routines AS
    SELECT p.oid, n.nspname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE p.proowner = current_user::regrole AND NOT p.prosecdef AND p.prokind IN ('f', 'p')
       AND n.nspowner = current_user::regrole AND n.nspname !~ '^pg_'
       AND NOT EXISTS (SELECT 1 FROM pg_depend d
                        WHERE d.refclassid = 'pg_proc'::regclass AND d.refobjid = p.oid
                          AND (d.classid = 'pg_constraint'::regclass
                               OR (d.classid = 'pg_class'::regclass
                                   AND (SELECT c.relkind FROM pg_class c WHERE c.oid = d.objid) IN ('i', 'I', 'm'))));
  FOR s IN SELECT DISTINCT nspname FROM pg_temp.script_routines ORDER BY 1 LOOP
    EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %I TO %I', s, script_role);
  END LOOP;
  FOR r IN SELECT oid FROM pg_temp.script_routines ORDER BY oid LOOP
    EXECUTE format('ALTER ROUTINE %s OWNER TO %I', r, script_role);
  END LOOP;
  DROP VIEW pg_temp.script_routines;
END
$$;
