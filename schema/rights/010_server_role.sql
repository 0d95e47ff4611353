-- The server's role (psql variable server_role) on the schema its owner made: what the
-- operations need and no more. Client SQL is a feature of many operations and runs with this
-- role, so the role reads and writes the business tables and runs the routines, but owns
-- nothing and may create in no schema: no client can create, replace, alter or drop an object.
-- Loaded last, as the owner; the later files take back what one table or routine keeps to the
-- owner. Objects that the owner's functions make later (the kinds' views) get the same rights
-- through the owner's default privileges. Sequences give out values (nextval, currval) and are
-- never set: setval, which UPDATE allows, would let one client's SQL push a sequence to its
-- end (every user's inserts of that kind then fail) or back (duplicate keys), so the role has
-- none, and a database made before loses it here (the grants of earlier loads stay until
-- revoked).
SELECT set_config('talvex.server_role', :'server_role', false);

DO $$
DECLARE
  server_role text := current_setting('talvex.server_role');
  s text;
  r regprocedure;
BEGIN
  FOR s IN SELECT n.nspname FROM pg_namespace n
            WHERE n.nspowner = current_user::regrole AND n.nspname !~ '^pg_' LOOP
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', s, server_role);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO %I', s, server_role);
    EXECUTE format('GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %I TO %I', s, server_role);
    EXECUTE format('REVOKE UPDATE ON ALL SEQUENCES IN SCHEMA %I FROM %I', s, server_role);
  END LOOP;
  -- The superuser's routines in the owner's schemas (the package-state store) grant their own.
  FOR r IN SELECT p.oid FROM pg_proc p WHERE p.proowner = current_user::regrole LOOP
    EXECUTE format('GRANT EXECUTE ON ROUTINE %s TO %I', r, server_role);
  END LOOP;
END
$$;

ALTER DEFAULT PRIVILEGES GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO :"server_role";
ALTER DEFAULT PRIVILEGES GRANT USAGE, SELECT ON SEQUENCES TO :"server_role";
ALTER DEFAULT PRIVILEGES REVOKE UPDATE ON SEQUENCES FROM :"server_role";
