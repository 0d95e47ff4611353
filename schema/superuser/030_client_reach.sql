-- What every role may use in a new database but the schema's clients must not: large objects
-- and orafce's pipes and alerts. Every client session is the server's role, so a large object
-- one session makes is every other client's to read, overwrite or unlink, and a pipe or an
-- alert carries messages from one user's session to another's; the server uses neither
-- (contents too large for one statement travel in pieces through a temporary table of the
-- session's own, functions/content_pieces.sql). Nothing of the schema calls them.
DO $$
DECLARE
  f regprocedure;
BEGIN
  FOR f IN SELECT p.oid FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
              AND (p.proname LIKE 'lo\_%' OR p.proname IN ('loread', 'lowrite')) LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END
$$;
REVOKE USAGE ON SCHEMA dbms_pipe, dbms_alert FROM PUBLIC;
-- Large objects a server of an earlier schema staged and never unlinked (it stopped in the
-- middle of a file's write) are no one's now: they go.
SELECT lo_unlink(m.oid) FROM pg_catalog.pg_largeobject_metadata m;
