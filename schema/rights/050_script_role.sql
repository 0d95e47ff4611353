-- The script editor's role (psql variable script_role, a role that cannot log on): owns the
-- routines the administrators may replace from the script editor, every routine of the owner's
-- that runs with its caller's rights in its caller's context, and may create routines in their
-- schemas; nothing else. The guard's role takes it (SET LOCAL ROLE) for the one statement of a
-- save and checks what that statement made before it commits (server/kernel/routine_save.h).
--
-- The owner keeps what runs with its rights or in its context, so that PostgreSQL itself
-- refuses a save that would replace it:
-- - the guards (SECURITY DEFINER) with their helpers;
-- - what runs as the table's owner whoever caused it: a trigger's routine (a key's cascade
--   runs the referencing table's triggers as its owner, and SET NULL, SET DEFAULT and update
--   actions its defaults, checks and index expressions), a check constraint's, a column
--   default's and an index expression's (maintenance, ANALYZE, autovacuum, REINDEX and CLUSTER
--   evaluate those as the owner);
-- - every routine those call: each of them pins its search path (pg_catalog, pg_temp) and
--   names the schema's objects with their schema, so that no routine made in public stands in
--   for one it calls, and the pinned path marks it here. A save refuses a routine with a search
--   path of its own, so no administrator's routine bears that mark.
-- A check of the catalog (schema/tests/owner_context_test.cc) follows every call from there
-- and fails on a routine of this role's that it reaches. Views and rules run their routines as
-- the querying user: they decide nothing here. A routine an upgrade makes the owner's goes to
-- this role when this file runs again. The server's role keeps its EXECUTE (the rights move
-- with the owner).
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
       AND p.prorettype NOT IN ('trigger'::regtype, 'event_trigger'::regtype)
       AND NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) c(setting) WHERE c.setting LIKE 'search\_path=%')
       AND NOT EXISTS (SELECT 1 FROM pg_depend d
                        WHERE d.refclassid = 'pg_proc'::regclass AND d.refobjid = p.oid
                          AND (d.classid IN ('pg_constraint'::regclass, 'pg_attrdef'::regclass,
                                             'pg_trigger'::regclass)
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
