-- A session's temporary relations (its tables, their indexes, views, sequences, composite
-- types) are bounded: at most 500 at once. Each one is a lock in the shared lock table
-- whenever a statement reaches it, and one statement reaches them all at once (a LOCK or a
-- SELECT of a parent table takes every child's lock: 5,000 in 60 ms here), faster than any
-- watch of the lock table can act; and the session's end drops them in one transaction, a
-- lock each, so that a session holding more than the table has room for leaves its temporary
-- schema to a later backend that can never clear it. Past the bound the command that would
-- make one more fails with ORA-00055 and undoes itself. Client SQL makes temporary tables and
-- views of its own (its role may); the server's own use them for a handful (content pieces).
-- An event trigger, so a superuser's: every role's commands fire it; it reads its own
-- session's catalog rows alone, and only after a command made a relation or a type in pg_temp.
CREATE OR REPLACE FUNCTION compat.bound_temp_relations$() RETURNS event_trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  bound CONSTANT integer := 500;
  held integer;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_event_trigger_ddl_commands() c
                  WHERE c.schema_name = 'pg_temp'
                    AND c.classid IN ('pg_catalog.pg_class'::pg_catalog.regclass,
                                      'pg_catalog.pg_type'::pg_catalog.regclass)) THEN
    RETURN;
  END IF;
  SELECT pg_catalog.count(*) INTO held FROM pg_catalog.pg_class
   WHERE relnamespace = pg_catalog.pg_my_temp_schema();
  IF held > bound THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-00055: maximum number of DML locks exceeded: a session may hold at most '
                                    || bound || ' temporary relations (tables, their indexes, views, sequences,'
                                    || ' types); drop some of them first',
                          ERRCODE = '53400';
  END IF;
END
$$;
REVOKE ALL ON FUNCTION compat.bound_temp_relations$() FROM PUBLIC;

DROP EVENT TRIGGER IF EXISTS bound_temp_relations;
CREATE EVENT TRIGGER bound_temp_relations ON ddl_command_end
  WHEN TAG IN ('CREATE TABLE', 'CREATE TABLE AS', 'SELECT INTO', 'CREATE INDEX', 'CREATE VIEW',
               'CREATE SEQUENCE', 'CREATE TYPE', 'ALTER TABLE')
  EXECUTE FUNCTION compat.bound_temp_relations$();
