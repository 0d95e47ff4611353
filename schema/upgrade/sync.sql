-- Makes the run database's objects that hold no data what the template's are: routines (and
-- their owners), operators, views, constraints, indexes and triggers made or replaced, those the template
-- lacks dropped (routines aside: see upgrade_drop_extras), missing schemas, types and columns
-- made, the tables' columns put in the template's order, comments and rights set. Its input: the temp
-- table wanted (objects.sql read on the template) and the temp view present (objects.sql on
-- this database). Defines functions in the session's temporary schema, which scripts/db calls
-- as the schema's owner, with search_path pg_catalog alone, inside the upgrade's one
-- transaction, so that a failure leaves the database as it was; each says which objects it
-- could not make and why:
--   upgrade_first()  before the tables change: the missing schemas and types, and the
--                    routines and operators that can be made yet (a new table's default may
--                    call one)
--   upgrade_rest()   after: the missing columns, the columns' order and all the rest; answers
--                    a line of what the upgrade made
SET check_function_bodies = off;  -- a routine may come before the table it reads

-- The kinds' views, which the upgrade cannot make again and a drop of what they use would take
-- with it: counted before and after.
CREATE TEMP VIEW upgrade_kind_views AS
  SELECT c.oid::regclass::text AS name
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = 'public' AND c.relname LIKE 'v\_docf\_%' AND c.relkind = 'v';
CREATE TEMP TABLE upgrade_kind_views_before ON COMMIT DROP AS SELECT * FROM pg_temp.upgrade_kind_views;

-- For the upgrade's own steps (alter_changed_tables): renames a table's column when it has the
-- old name and not yet the new one, so that the step may run again.
CREATE FUNCTION pg_temp.upgrade_rename_column(t regclass, old name, new name) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = t AND attname = old AND NOT attisdropped)
     AND NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = t AND attname = new AND NOT attisdropped) THEN
    EXECUTE format('ALTER TABLE %s RENAME COLUMN %I TO %I', t, old, new);
  END IF;
END
$$;

-- The wanted objects of these kinds that are missing, or (with replace) differ, in the
-- template's order: replaced in place where the statement allows it (CREATE OR REPLACE) and
-- the shape holds, else dropped with what uses them and made anew. What a drop takes along is
-- made again by a later pass, as are objects whose turn came before what they use. Answers
-- how many it made. Without must, what cannot be made yet is left for a later call.
CREATE FUNCTION pg_temp.upgrade_make(kinds text[], replace boolean, must boolean) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  r record;
  made integer := 0;
  pass integer := 0;
  progress boolean;
  failures text;
BEGIN
  LOOP
    pass := pass + 1;
    progress := false;
    failures := '';
    FOR r IN SELECT w.kind, w.ident, w.def, p.ident IS NOT NULL AS present, w.drop_it
               FROM pg_temp.wanted w LEFT JOIN pg_temp.present p USING (kind, ident)
              WHERE w.kind = ANY (kinds) AND w.def IS NOT NULL
                AND (p.ident IS NULL OR (replace AND p.def IS DISTINCT FROM w.def))
              ORDER BY w.ord LOOP
      BEGIN
        IF r.present AND r.drop_it IS NOT NULL AND r.def NOT LIKE 'CREATE OR REPLACE %' THEN
          EXECUTE r.drop_it || ' CASCADE';
          EXECUTE r.def;
        ELSE
          BEGIN
            EXECUTE r.def;
          EXCEPTION WHEN OTHERS THEN
            -- A view whose columns or a routine whose result changed: drop and make anew.
            IF NOT r.present THEN
              RAISE;
            END IF;
            EXECUTE r.drop_it || ' CASCADE';
            EXECUTE r.def;
          END;
        END IF;
        made := made + 1;
        progress := true;
      EXCEPTION WHEN OTHERS THEN
        failures := failures || format(E'\n  %s %s: %s', r.kind, r.ident, SQLERRM);
      END;
    END LOOP;
    IF NOT EXISTS (SELECT 1 FROM pg_temp.wanted w LEFT JOIN pg_temp.present p USING (kind, ident)
                    WHERE w.kind = ANY (kinds) AND w.def IS NOT NULL
                      AND (p.ident IS NULL OR (replace AND p.def IS DISTINCT FROM w.def))) THEN
      RETURN made;
    END IF;
    IF NOT must AND NOT progress THEN
      RETURN made;
    END IF;
    IF NOT progress OR pass >= 10 THEN
      SELECT failures || coalesce(string_agg(format(E'\n  %s %s: still differs', w.kind, w.ident), ''), '')
        INTO failures
        FROM pg_temp.wanted w JOIN pg_temp.present p USING (kind, ident)
       WHERE failures = '' AND w.kind = ANY (kinds) AND w.def IS NOT NULL AND p.def IS DISTINCT FROM w.def;
      RAISE EXCEPTION 'upgrade: cannot make these as the template has them:%', failures;
    END IF;
  END LOOP;
END
$$;

-- Drops what the template lacks (never with what uses it), users before what they use. Not
-- routines: the administrators make routines of their own (the script editor's save), which
-- an upgrade keeps; a routine the schema no longer has is dropped by scripts/db's
-- drop_replaced_routines.
CREATE FUNCTION pg_temp.upgrade_drop_extras() RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  r record;
  dropped integer := 0;
  failures text := '';
BEGIN
  FOR r IN SELECT p.kind, p.ident, p.drop_it
             FROM pg_temp.present p LEFT JOIN pg_temp.wanted w USING (kind, ident)
            WHERE w.ident IS NULL AND p.drop_it IS NOT NULL AND p.kind <> 'routine'
            ORDER BY array_position('{trigger,constraint,index,view,operator,routine}', p.kind),
                     p.ord DESC LOOP
    BEGIN
      EXECUTE r.drop_it;
      dropped := dropped + 1;
    EXCEPTION WHEN OTHERS THEN
      failures := failures || format(E'\n  %s %s: %s', r.kind, r.ident, SQLERRM);
    END;
  END LOOP;
  IF failures <> '' THEN
    RAISE EXCEPTION 'upgrade: cannot drop these, which the template lacks:%', failures;
  END IF;
  RETURN dropped;
END
$$;

-- A table's columns in the template's order, which `select *` shows (client SQL, report texts
-- written at one site and run at another): a column the database gained later than the
-- template's load made it sits elsewhere. The longest head of the template's order that the
-- table already holds in order stays in place; every column after it moves to the end, in the
-- template's order, in one rewrite of the table: renamed aside, made anew, filled from the old
-- one as the rewrite copies each row, which then goes with what used it (indexes, constraints
-- and views, which later passes make again; a kind's view that used it is missed by
-- upgrade_check). An identity or generated column cannot move so: the change that moves one
-- needs a step in alter_changed_tables. Answers how many tables it put in order.
CREATE FUNCTION pg_temp.upgrade_order_columns() RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  t record;
  c record;
  here name[];
  want name[];
  kept integer;
  renames text[];
  adds text[];
  changes text[];
  command text;
  reordered integer := 0;
BEGIN
  -- (to_regclass on a table's name alone: a column's name may not parse as one.)
  FOR t IN SELECT tables.ident, tables.rel
             FROM (SELECT w.ident, w.ord, CASE WHEN w.kind = 'table' THEN to_regclass(w.ident) END AS rel
                     FROM pg_temp.wanted w) tables
            WHERE tables.rel IS NOT NULL
            ORDER BY tables.ord LOOP
    SELECT array_agg(a.attname ORDER BY a.attnum), array_agg(a.attname ORDER BY w.ord)
      INTO here, want
      FROM pg_attribute a
      JOIN pg_temp.wanted w ON w.kind = 'column' AND w.ident = format('%s.%I', t.ident, a.attname)
     WHERE a.attrelid = t.rel AND a.attnum > 0 AND NOT a.attisdropped;
    kept := 0;
    FOR i IN 1 .. coalesce(cardinality(here), 0) LOOP
      IF here[i] = want[kept + 1] THEN
        kept := kept + 1;
      END IF;
    END LOOP;
    CONTINUE WHEN kept = coalesce(cardinality(want), 0);
    -- Every statement written first, then run: the names move under the loop's feet.
    renames := '{}';
    adds := '{}';
    changes := '{}';
    FOR c IN SELECT a.attname, a.attnum, a.attidentity, a.attgenerated, a.attnotnull,
                    format_type(a.atttypid, a.atttypmod)
                    || CASE WHEN a.attcollation <> ty.typcollation
                            THEN ' COLLATE ' || a.attcollation::regcollation::text ELSE '' END AS type,
                    pg_get_expr(d.adbin, d.adrelid) AS default_value, 'upgrade$' || a.attnum AS aside
               FROM unnest(want[kept + 1:]) WITH ORDINALITY m (attname, n)
               JOIN pg_attribute a ON a.attrelid = t.rel AND a.attname = m.attname
               JOIN pg_type ty ON ty.oid = a.atttypid
               LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
              ORDER BY m.n LOOP
      IF c.attidentity <> '' OR c.attgenerated <> '' THEN
        RAISE EXCEPTION 'upgrade: the column %.% must move to its place in the template''s order, '
                        'and an identity or generated column needs a step in alter_changed_tables for it',
                        t.ident, quote_ident(c.attname);
      END IF;
      renames := renames || format('ALTER TABLE %s RENAME COLUMN %I TO %I', t.ident, c.attname, c.aside);
      adds := adds || format('ALTER TABLE %s ADD COLUMN %I %s', t.ident, c.attname, c.type);
      changes := changes || format('ALTER COLUMN %I TYPE %s USING %I', c.attname, c.type, c.aside);
      IF c.default_value IS NOT NULL THEN
        changes := changes || format('ALTER COLUMN %I SET DEFAULT %s', c.attname, c.default_value);
      END IF;
      IF c.attnotnull THEN
        changes := changes || format('ALTER COLUMN %I SET NOT NULL', c.attname);
      END IF;
      changes := changes || format('DROP COLUMN %I CASCADE', c.aside);
    END LOOP;
    -- Said at once: with its indexes, a large table's rewrite takes minutes.
    RAISE WARNING 'upgrade: rewriting % to put its columns in the template''s order (with its indexes: '
                  'minutes for a large archive)', t.ident;
    FOREACH command IN ARRAY renames || adds
                               || format('ALTER TABLE %s %s', t.ident, array_to_string(changes, ', ')) LOOP
      EXECUTE command;
    END LOOP;
    reordered := reordered + 1;
  END LOOP;
  RETURN reordered;
END
$$;

-- Sets the rights on an object (GRANT's text after the privileges) from `has` to `want`.
CREATE FUNCTION pg_temp.upgrade_set_rights(grant_on text, has aclitem[], want aclitem[])
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  e record;
BEGIN
  -- aclexplode refuses an empty list.
  FOR e IN SELECT DISTINCT a.grantee FROM aclexplode(CASE WHEN cardinality(has) > 0 THEN has END) a LOOP
    EXECUTE format('REVOKE ALL %s FROM %s CASCADE', grant_on,
                   CASE WHEN e.grantee = 0 THEN 'PUBLIC' ELSE e.grantee::regrole::text END);
  END LOOP;
  FOR e IN SELECT * FROM aclexplode(CASE WHEN cardinality(want) > 0 THEN want END) LOOP
    EXECUTE format('GRANT %s %s TO %s%s', e.privilege_type, grant_on,
                   CASE WHEN e.grantee = 0 THEN 'PUBLIC' ELSE e.grantee::regrole::text END,
                   CASE WHEN e.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
  END LOOP;
END
$$;

-- Comments and rights as the template's, on every object both hold (a column missing on one
-- side has neither).
CREATE FUNCTION pg_temp.upgrade_comments_and_rights() RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  r record;
  changed integer := 0;
BEGIN
  FOR r IN SELECT coalesce(w.comment_on, p.comment_on) AS comment_on,
                  coalesce(w.grant_on, p.grant_on) AS grant_on,
                  w.comment AS want_comment, p.comment AS has_comment,
                  coalesce(w.acl, '{}') AS want_acl, coalesce(p.acl, '{}') AS has_acl
             FROM pg_temp.wanted w FULL JOIN pg_temp.present p USING (kind, ident)
            WHERE (w.ident IS NOT NULL AND p.ident IS NOT NULL) OR coalesce(w.kind, p.kind) = 'column'
            ORDER BY coalesce(w.ord, p.ord) LOOP
    IF r.want_comment IS DISTINCT FROM r.has_comment THEN
      EXECUTE format('COMMENT ON %s IS %L', r.comment_on, r.want_comment);
      changed := changed + 1;
    END IF;
    IF r.grant_on IS NOT NULL AND r.want_acl <> r.has_acl THEN
      PERFORM pg_temp.upgrade_set_rights(r.grant_on, r.has_acl::aclitem[], r.want_acl::aclitem[]);
      changed := changed + 1;
    END IF;
  END LOOP;
  RETURN changed;
END
$$;

-- What the upgrade must not end with: a type or a table's column that the template has
-- otherwise (their change, which may touch the data, is a step of alter_changed_tables), or a
-- kind's view lost with what it used.
CREATE FUNCTION pg_temp.upgrade_check() RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  wrong text;
BEGIN
  SELECT string_agg(format(E'\n  %s %s', w.kind, w.ident), '' ORDER BY w.kind, w.ident) INTO wrong
    FROM pg_temp.wanted w JOIN pg_temp.present p USING (kind, ident)
   WHERE w.kind IN ('type', 'column') AND p.def IS DISTINCT FROM w.def;
  IF wrong IS NOT NULL THEN
    RAISE EXCEPTION 'upgrade: these differ from the template''s and need a step in alter_changed_tables:%', wrong;
  END IF;
  SELECT string_agg(E'\n  view ' || name, '') INTO wrong
    FROM (SELECT name FROM pg_temp.upgrade_kind_views_before EXCEPT SELECT name FROM pg_temp.upgrade_kind_views) lost;
  IF wrong IS NOT NULL THEN
    RAISE EXCEPTION 'upgrade: replacing what they use would drop these, which it cannot make again '
                    '(drop that object in drop_replaced_routines and make these again in migrate_data):%', wrong;
  END IF;
END
$$;

CREATE FUNCTION pg_temp.upgrade_first() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM set_config('talvex.upgrade_made', (
    pg_temp.upgrade_make('{schema}', false, true) + pg_temp.upgrade_make('{type}', false, true)
    + pg_temp.upgrade_make('{routine,operator}', true, false))::text, true);
END
$$;

CREATE FUNCTION pg_temp.upgrade_rest() RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  made integer := current_setting('talvex.upgrade_made')::integer;
  dropped integer;
  changed integer;
BEGIN
  made := made + pg_temp.upgrade_make('{column}', false, true);
  made := made + pg_temp.upgrade_order_columns();
  made := made + pg_temp.upgrade_make('{routine,operator,view}', true, true);
  made := made + pg_temp.upgrade_make('{constraint}', true, true);
  made := made + pg_temp.upgrade_make('{index}', true, true);
  made := made + pg_temp.upgrade_make('{trigger}', true, true);
  dropped := pg_temp.upgrade_drop_extras();
  changed := pg_temp.upgrade_comments_and_rights();
  -- The routines' owners last: a routine goes to the script editor's role once that role may
  -- create in its schema (a schema's rights, just set), and its rights go with it.
  made := made + pg_temp.upgrade_make('{owner}', true, true);
  PERFORM pg_temp.upgrade_check();
  RETURN format('upgrade: %s objects made as the template has them, %s it lacks dropped, '
                'comments and rights set on %s', made, dropped, changed);
END
$$;
