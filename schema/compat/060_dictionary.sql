-- Oracle's dictionary views of the schema's own tables (schema public) over pg_catalog, names
-- in upper case as Oracle shows them and comments from COMMENT ON. They shadow orafce's views
-- of the same names (schema oracle, later on the search path), which list every schema in
-- lower case without comments. Names sort by their bytes, as in Oracle.
CREATE OR REPLACE VIEW user_tables AS
  SELECT upper(c.relname) COLLATE "C" AS table_name
    FROM pg_class c
   WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p');

CREATE OR REPLACE VIEW user_tab_comments AS
  SELECT upper(c.relname) COLLATE "C" AS table_name,
         CASE WHEN c.relkind = 'v' THEN 'VIEW' ELSE 'TABLE' END AS table_type,
         obj_description(c.oid, 'pg_class') AS comments
    FROM pg_class c
   WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v');

CREATE OR REPLACE VIEW user_tab_columns AS
  SELECT upper(c.relname) COLLATE "C" AS table_name, upper(a.attname) COLLATE "C" AS column_name,
         upper(format_type(a.atttypid, a.atttypmod)) AS data_type,
         CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END AS nullable,
         a.attnum::integer AS column_id
    FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
   WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v')
     AND a.attnum > 0 AND NOT a.attisdropped;

CREATE OR REPLACE VIEW user_col_comments AS
  SELECT upper(c.relname) COLLATE "C" AS table_name, upper(a.attname) COLLATE "C" AS column_name,
         col_description(c.oid, a.attnum) AS comments
    FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
   WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v')
     AND a.attnum > 0 AND NOT a.attisdropped;

-- Constraint types as Oracle names them: P primary key, U unique, R foreign key, C check.
CREATE OR REPLACE VIEW user_constraints AS
  SELECT upper(k.conname) COLLATE "C" AS constraint_name,
         CASE k.contype WHEN 'p' THEN 'P' WHEN 'u' THEN 'U' WHEN 'f' THEN 'R' ELSE 'C' END
           AS constraint_type,
         upper(c.relname) COLLATE "C" AS table_name
    FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid
   WHERE c.relnamespace = 'public'::regnamespace;

CREATE OR REPLACE VIEW user_cons_columns AS
  SELECT upper(k.conname) COLLATE "C" AS constraint_name, upper(c.relname) COLLATE "C" AS table_name,
         upper(a.attname) COLLATE "C" AS column_name, key.position::integer AS position
    FROM pg_constraint k
    JOIN pg_class c ON c.oid = k.conrelid
    CROSS JOIN LATERAL unnest(k.conkey) WITH ORDINALITY AS key(attnum, position)
    JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = key.attnum
   WHERE c.relnamespace = 'public'::regnamespace;

-- The schema's functions and procedures, one row per name (overloads are one object in
-- Oracle), as the client's lists of functions read them. Trigger functions are the tables'
-- triggers there, not functions, and docf_ref_kinds is a helper of the server's statements,
-- not one of the DOCF_ functions a client may call from a property.
CREATE OR REPLACE VIEW user_objects AS
  SELECT upper(p.proname) COLLATE "C" AS object_name,
         min(CASE p.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END) AS object_type
    FROM pg_proc p
   WHERE p.pronamespace = 'public'::regnamespace AND p.prokind IN ('f', 'p')
     AND p.prorettype <> 'trigger'::regtype AND p.proname <> 'docf_ref_kinds'
   GROUP BY upper(p.proname);
