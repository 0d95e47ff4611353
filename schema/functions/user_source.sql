-- The source of the schema's routines one line a row, as the client's script editor reads it:
-- NAME upper-case, LINE from 1, TEXT the line with its line feed (joined in line order they
-- give back the whole definition, which runs again as it stands).
CREATE OR REPLACE VIEW user_source AS
  SELECT upper(p.proname::text) AS name, l.line::integer AS line, l.text || chr(10) AS text
    FROM pg_proc p
    JOIN pg_namespace n ON n.oid = p.pronamespace
   CROSS JOIN LATERAL regexp_split_to_table(rtrim(pg_get_functiondef(p.oid), chr(10)), chr(10))
         WITH ORDINALITY AS l(text, line)
   WHERE p.prokind IN ('f', 'p')
     AND n.nspname NOT IN ('pg_catalog', 'information_schema')
     AND n.nspname NOT LIKE 'pg_toast%';
