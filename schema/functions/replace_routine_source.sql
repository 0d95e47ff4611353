-- The script editor's save: runs a routine's edited definition, one CREATE OR REPLACE FUNCTION
-- or PROCEDURE statement, with the owner's rights (the server's role may create nothing).
-- Replacing the schema's code is the administrators' right: any other registered user, and a
-- session that registered nobody, get ORA-20041. The routines that run with the owner's rights
-- (this one among them, the login's check, the registration) are the schema's guards: a text
-- that makes or changes one of them is refused as a whole.
CREATE OR REPLACE FUNCTION replace_routine_source(content text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, oracle, pg_catalog, pg_temp AS $$
DECLARE
  guards_before text;
  guards_after text;
BEGIN
  IF documents.get_role_id() IS DISTINCT FROM 847 THEN
    RAISE EXCEPTION 'ORA-20041: only the administrators replace the schema''s routines';
  END IF;
  IF content IS NULL
     OR content !~* '^\s*create\s+or\s+replace\s+(function|procedure)\s' THEN
    RAISE EXCEPTION 'ORA-20041: the text is no CREATE OR REPLACE FUNCTION or PROCEDURE statement';
  END IF;
  SELECT string_agg(p.oid::regprocedure::text || md5(p.prosrc) || coalesce(p.proconfig::text, ''),
                    ',' ORDER BY p.oid)
    INTO guards_before FROM pg_proc p WHERE p.prosecdef;
  EXECUTE content;
  SELECT string_agg(p.oid::regprocedure::text || md5(p.prosrc) || coalesce(p.proconfig::text, ''),
                    ',' ORDER BY p.oid)
    INTO guards_after FROM pg_proc p WHERE p.prosecdef;
  IF guards_after IS DISTINCT FROM guards_before THEN
    RAISE EXCEPTION 'ORA-20041: the routines that run with the owner''s rights are not replaced here';
  END IF;
END
$$;
