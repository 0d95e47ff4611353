-- Whether a text is one SQL statement: nothing but blanks and comments after its first
-- semicolon outside quotes ('...', E'...', "...", $tag$...$tag$) and comments (--, /* */,
-- which nest). PL/pgSQL's EXECUTE runs every statement of a text it is given. With the
-- owner's rights though it needs none: replace_routine_source relies on it, and the routines
-- that run so are the ones the script editor never replaces.
CREATE OR REPLACE FUNCTION one_statement$(content text) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  i integer := 1;
  n integer := length(content);
  c text;
  depth integer;
  tag text;
  stop integer;
  ended boolean := false;
BEGIN
  WHILE i <= n LOOP
    c := substr(content, i, 1);
    IF substr(content, i, 2) = '--' THEN
      stop := strpos(substr(content, i), E'\n');
      i := CASE WHEN stop = 0 THEN n + 1 ELSE i + stop END;
    ELSIF substr(content, i, 2) = '/*' THEN
      depth := 1;
      i := i + 2;
      WHILE i <= n AND depth > 0 LOOP
        IF substr(content, i, 2) = '/*' THEN depth := depth + 1; i := i + 2;
        ELSIF substr(content, i, 2) = '*/' THEN depth := depth - 1; i := i + 2;
        ELSE i := i + 1;
        END IF;
      END LOOP;
    ELSIF ended AND c !~ '\s' THEN
      RETURN false;
    ELSIF c = ';' THEN
      ended := true;
      i := i + 1;
    ELSIF c = '''' AND i > 1 AND substr(content, i - 1, 1) IN ('E', 'e') THEN
      -- E'...': a backslash escapes the next character.
      i := i + 1;
      WHILE i <= n AND substr(content, i, 1) <> '''' LOOP
        i := i + CASE WHEN substr(content, i, 1) = '\' THEN 2 ELSE 1 END;
      END LOOP;
      i := i + 1;
    ELSIF c IN ('''', '"') THEN
      stop := strpos(substr(content, i + 1), c);
      i := CASE WHEN stop = 0 THEN n + 1 ELSE i + stop + 1 END;
    ELSIF c = '$' AND substr(content, i) ~ '^\$([A-Za-z_][A-Za-z_0-9]*)?\$' THEN
      tag := substring(substr(content, i) FROM '^(\$(?:[A-Za-z_][A-Za-z_0-9]*)?\$)');
      stop := strpos(substr(content, i + length(tag)), tag);
      i := CASE WHEN stop = 0 THEN n + 1 ELSE i + 2 * length(tag) + stop - 1 END;
    ELSE
      i := i + 1;
    END IF;
  END LOOP;
  RETURN true;
END
$$;

-- The script editor's save: runs a routine's edited definition, one CREATE OR REPLACE FUNCTION
-- or PROCEDURE statement, with the owner's rights (the server's role may create nothing).
-- Only the server's guard connections may call it (rights/040_guard_role.sql), with caller$
-- the registered user as the server's registry of connected clients knows it: replacing the
-- schema's code is the administrators' right, so a caller whose card does not hold their role
-- (847) now gets ORA-20041. The routines that run with the owner's rights (this one among
-- them, the login's check, the card writes, and the helpers they call) are the schema's
-- guards: a text that makes or changes one of them is refused as a whole. The text runs with
-- public first in the search path, where an unqualified routine is made; this function's own
-- calls name pg_catalog, so that no routine made there stands in for one of them.
CREATE OR REPLACE FUNCTION replace_routine_source(caller$ integer, content text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, oracle, pg_catalog, pg_temp AS $$
DECLARE
  guards_before text;
  guards_after text;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.contacts c WHERE c.ct_item_id = caller$ AND c.user_role = 847) THEN
    RAISE EXCEPTION 'ORA-20041: only the administrators replace the schema''s routines';
  END IF;
  IF content IS NULL
     OR content !~* '^\s*create\s+or\s+replace\s+(function|procedure)\s'
     OR NOT public.one_statement$(content) THEN
    RAISE EXCEPTION 'ORA-20041: the text is no CREATE OR REPLACE FUNCTION or PROCEDURE statement';
  END IF;
  SELECT pg_catalog.string_agg(p.oid::regprocedure::text || pg_catalog.md5(p.prosrc)
                                 || coalesce(p.proconfig::text, ''), ',' ORDER BY p.oid)
    INTO guards_before FROM pg_catalog.pg_proc p WHERE p.prosecdef;
  EXECUTE content;
  SELECT pg_catalog.string_agg(p.oid::regprocedure::text || pg_catalog.md5(p.prosrc)
                                 || coalesce(p.proconfig::text, ''), ',' ORDER BY p.oid)
    INTO guards_after FROM pg_catalog.pg_proc p WHERE p.prosecdef;
  IF guards_after IS DISTINCT FROM guards_before THEN
    RAISE EXCEPTION 'ORA-20041: the routines that run with the owner''s rights are not replaced here';
  END IF;
END
$$;
