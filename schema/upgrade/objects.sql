-- The schema owner's objects as this database holds them, one row each, for the upgrade of a
-- run database (sync.sql): read from the template as the objects wanted, and from the run
-- database as those present. A query, not a view: the template must not gain objects of its
-- own, and both sides must read through the very same text. Runs with search_path pg_catalog
-- alone, so that every name comes schema-qualified, and with the psql variables schema_owner
-- and script_role.
--   kind        schema, type, table, sequence, column, routine, owner (a routine's), operator,
--               view, constraint, index, trigger
--   ident       its name as SQL writes it, unique within its kind
--   ord         the order of creation (the template's is its load order): what an object
--               uses comes first; foreign keys after the keys they reference
--   def         the statement that makes it (none for tables and sequences, which the upgrade
--               takes from the template's dump when missing)
--   drop_it     the statement that drops it (none where a drop would lose data)
--   comment_on  what COMMENT ON names, and comment its comment
--   grant_on    what GRANT names after its privileges (a column's list, then ON ...), and
--               acl its rights, a missing list written as the defaults it stands for
-- The kinds' views (public.v_docf_*) follow the kinds each database holds and are left out, as
-- is what the session reading it holds in its temporary schema.
WITH owner AS (
  SELECT oid FROM pg_roles WHERE rolname = :'schema_owner'
), script_role AS (
  -- Owns the routines the script editor may replace (rights/050_script_role.sql).
  SELECT oid FROM pg_roles WHERE rolname = :'script_role'
), schemas AS (
  SELECT n.* FROM pg_namespace n WHERE n.nspname !~ '^pg_(temp|toast)'
), relations AS (
  SELECT c.*, c.oid::regclass::text AS name
    FROM pg_class c JOIN schemas n ON n.oid = c.relnamespace
   WHERE c.relowner = (SELECT oid FROM owner) AND c.relkind IN ('r', 'p', 'v', 'S')
     AND NOT (n.nspname = 'public' AND c.relname LIKE 'v\_docf\_%')
), routines AS (
  SELECT p.*, p.oid::regprocedure::text AS name
    FROM pg_proc p JOIN schemas n ON n.oid = p.pronamespace
   WHERE p.proowner IN (SELECT oid FROM owner UNION ALL SELECT oid FROM script_role)
     AND p.prokind IN ('f', 'p')
), operators AS (
  SELECT o.*, format('%I.%s (%s, %s)', n.nspname, o.oprname,
                     coalesce(format_type(nullif(o.oprleft, 0), NULL), 'NONE'),
                     format_type(o.oprright, NULL)) AS name,
         format('%I.%s', n.nspname, o.oprname) AS qualified,
         format('OPERATOR(%I.%s)', n.nspname, o.oprname) AS reference
    FROM pg_operator o JOIN schemas n ON n.oid = o.oprnamespace
   WHERE o.oprowner = (SELECT oid FROM owner) AND o.oprcode <> 0
)
SELECT 'schema' AS kind, quote_ident(n.nspname) AS ident, n.oid::bigint AS ord,
       format('CREATE SCHEMA %I', n.nspname) AS def, NULL AS drop_it,
       'SCHEMA ' || quote_ident(n.nspname) AS comment_on,
       obj_description(n.oid, 'pg_namespace') AS comment,
       'ON SCHEMA ' || quote_ident(n.nspname) AS grant_on,
       coalesce(n.nspacl, acldefault('n', n.nspowner))::text AS acl
  FROM schemas n
 WHERE n.nspowner = (SELECT oid FROM owner)
UNION ALL
-- Domains, enums and composite types (never dropped: a table's column may be of the type).
SELECT 'type', t.oid::regtype::text, t.oid::bigint,
       CASE t.typtype
         WHEN 'd' THEN format('CREATE DOMAIN %s AS %s', t.oid::regtype,
                              format_type(t.typbasetype, t.typtypmod))
                       || coalesce(' DEFAULT ' || t.typdefault, '')
                       || CASE WHEN t.typnotnull THEN ' NOT NULL' ELSE '' END
                       || coalesce((SELECT string_agg(format(' CONSTRAINT %I %s', k.conname,
                                                             pg_get_constraintdef(k.oid)), ''
                                                      ORDER BY k.conname)
                                      FROM pg_constraint k WHERE k.contypid = t.oid), '')
         WHEN 'e' THEN format('CREATE TYPE %s AS ENUM (%s)', t.oid::regtype,
                              (SELECT string_agg(quote_literal(e.enumlabel), ', '
                                                 ORDER BY e.enumsortorder)
                                 FROM pg_enum e WHERE e.enumtypid = t.oid))
         ELSE format('CREATE TYPE %s AS (%s)', t.oid::regtype,
                     (SELECT string_agg(format('%I %s', a.attname, format_type(a.atttypid, a.atttypmod)),
                                        ', ' ORDER BY a.attnum)
                        FROM pg_attribute a
                       WHERE a.attrelid = t.typrelid AND a.attnum > 0 AND NOT a.attisdropped))
       END,
       NULL, 'TYPE ' || t.oid::regtype, obj_description(t.oid, 'pg_type'),
       'ON TYPE ' || t.oid::regtype, coalesce(t.typacl, acldefault('T', t.typowner))::text
  FROM pg_type t JOIN schemas n ON n.oid = t.typnamespace
 WHERE t.typowner = (SELECT oid FROM owner)
   AND (t.typtype IN ('d', 'e')
        OR (t.typtype = 'c' AND (SELECT relkind FROM pg_class WHERE oid = t.typrelid) = 'c'))
UNION ALL
SELECT CASE WHEN r.relkind = 'S' THEN 'sequence' ELSE 'table' END, r.name, r.oid::bigint, NULL,
       NULL, CASE WHEN r.relkind = 'S' THEN 'SEQUENCE ' ELSE 'TABLE ' END || r.name,
       obj_description(r.oid, 'pg_class'),
       CASE WHEN r.relkind = 'S' THEN 'ON SEQUENCE ' ELSE 'ON TABLE ' END || r.name,
       coalesce(r.relacl, acldefault(CASE WHEN r.relkind = 'S' THEN 's' ELSE 'r' END::"char", r.relowner))::text
  FROM relations r WHERE r.relkind IN ('r', 'p', 'S')
UNION ALL
-- A table's columns, made when missing (never dropped, nor changed: a change of a column's type,
-- default or nullness is a step of the upgrade's own); a view's, only where they hold a
-- comment or rights of their own.
SELECT 'column', format('%s.%I', r.name, a.attname), r.oid::bigint * 10000 + a.attnum,
       CASE WHEN r.relkind <> 'v' THEN
         format('ALTER TABLE %s ADD COLUMN %I %s', r.name, a.attname, format_type(a.atttypid, a.atttypmod))
         || CASE a.attidentity WHEN 'a' THEN ' GENERATED ALWAYS AS IDENTITY'
                               WHEN 'd' THEN ' GENERATED BY DEFAULT AS IDENTITY' ELSE '' END
         || coalesce(CASE WHEN a.attgenerated = 's'
                          THEN ' GENERATED ALWAYS AS (' || pg_get_expr(d.adbin, d.adrelid) || ') STORED'
                          ELSE ' DEFAULT ' || pg_get_expr(d.adbin, d.adrelid) END, '')
         || CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END
       END,
       NULL, format('COLUMN %s.%I', r.name, a.attname), col_description(r.oid, a.attnum),
       format('(%I) ON TABLE %s', a.attname, r.name), coalesce(a.attacl, '{}')::text
  FROM relations r JOIN pg_attribute a ON a.attrelid = r.oid
       LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
 WHERE r.relkind IN ('r', 'p', 'v') AND a.attnum > 0 AND NOT a.attisdropped
   AND (r.relkind <> 'v' OR a.attacl IS NOT NULL OR col_description(r.oid, a.attnum) IS NOT NULL)
UNION ALL
SELECT 'routine', p.name, p.oid::bigint, pg_get_functiondef(p.oid), 'DROP ROUTINE ' || p.name,
       'ROUTINE ' || p.name, obj_description(p.oid, 'pg_proc'), 'ON ROUTINE ' || p.name,
       coalesce(p.proacl, acldefault('f', p.proowner))::text
  FROM routines p
UNION ALL
-- Who owns a routine: the owner, or the script editor's role; set after the routines are made
-- and before their rights.
SELECT 'owner', p.name, p.oid::bigint, format('ALTER ROUTINE %s OWNER TO %I', p.name, p.proowner::regrole),
       NULL, NULL, NULL, NULL, NULL
  FROM routines p
UNION ALL
SELECT 'operator', o.name, o.oid::bigint,
       format('CREATE OPERATOR %s (%s)', o.qualified, concat_ws(', ',
              'FUNCTION = ' || o.oprcode::text,
              'LEFTARG = ' || format_type(nullif(o.oprleft, 0), NULL),
              'RIGHTARG = ' || format_type(o.oprright, NULL),
              'COMMUTATOR = ' || (SELECT c.reference FROM operators c WHERE c.oid = o.oprcom),
              'NEGATOR = ' || (SELECT c.reference FROM operators c WHERE c.oid = o.oprnegate),
              'RESTRICT = ' || nullif(o.oprrest::oid, 0)::regproc::text,
              'JOIN = ' || nullif(o.oprjoin::oid, 0)::regproc::text,
              CASE WHEN o.oprcanhash THEN 'HASHES' END, CASE WHEN o.oprcanmerge THEN 'MERGES' END)),
       'DROP OPERATOR ' || o.name, 'OPERATOR ' || o.name, obj_description(o.oid, 'pg_operator'),
       NULL, NULL
  FROM operators o
UNION ALL
SELECT 'view', r.name, r.oid::bigint,
       format('CREATE OR REPLACE VIEW %s%s AS %s', r.name,
              ' WITH (' || array_to_string(r.reloptions, ', ') || ')', pg_get_viewdef(r.oid)),
       'DROP VIEW ' || r.name, 'VIEW ' || r.name, obj_description(r.oid, 'pg_class'),
       'ON TABLE ' || r.name, coalesce(r.relacl, acldefault('r', r.relowner))::text
  FROM relations r WHERE r.relkind = 'v'
UNION ALL
SELECT 'constraint', format('%I ON %s', k.conname, r.name),
       k.oid::bigint + CASE WHEN k.contype = 'f' THEN 1::bigint << 32 ELSE 0 END,
       format('ALTER TABLE %s ADD CONSTRAINT %I %s', r.name, k.conname, pg_get_constraintdef(k.oid)),
       format('ALTER TABLE %s DROP CONSTRAINT %I', r.name, k.conname),
       format('CONSTRAINT %I ON %s', k.conname, r.name), obj_description(k.oid, 'pg_constraint'),
       NULL, NULL
  FROM pg_constraint k JOIN relations r ON r.oid = k.conrelid
UNION ALL
-- Indexes of their own; a key's or a unique constraint's goes with its constraint.
SELECT 'index', x.indexrelid::regclass::text, x.indexrelid::bigint, pg_get_indexdef(x.indexrelid),
       'DROP INDEX ' || x.indexrelid::regclass, 'INDEX ' || x.indexrelid::regclass,
       obj_description(x.indexrelid, 'pg_class'), NULL, NULL
  FROM pg_index x JOIN relations r ON r.oid = x.indrelid
 WHERE NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = x.indexrelid AND k.conrelid = x.indrelid)
UNION ALL
SELECT 'trigger', format('%I ON %s', g.tgname, r.name), g.oid::bigint, pg_get_triggerdef(g.oid),
       format('DROP TRIGGER %I ON %s', g.tgname, r.name), format('TRIGGER %I ON %s', g.tgname, r.name),
       obj_description(g.oid, 'pg_trigger'), NULL, NULL
  FROM pg_trigger g JOIN relations r ON r.oid = g.tgrelid
 WHERE NOT g.tgisinternal
