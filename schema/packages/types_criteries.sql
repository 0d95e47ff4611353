-- TYPES_CRITERIES: report criteria and the refresh list that report procedures fill, kept in
-- the session's package state (keys "criteries" and "refresh_list"). The criteria stand for
-- the package's table CRITS$ indexed by name: one criterion per name.
CREATE SCHEMA IF NOT EXISTS types_criteries;

-- Empties the criteria and the refresh list.
CREATE OR REPLACE PROCEDURE types_criteries.clear()
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM compat.package_state_set('types_criteries', 'criteries', NULL);
  PERFORM compat.package_state_set('types_criteries', 'refresh_list', NULL);
END $$;

-- Adds a document property that the client must refresh.
CREATE OR REPLACE PROCEDURE types_criteries.add_refresh_doc(
    document_id numeric, docprop_id numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM compat.package_state_set('types_criteries', 'refresh_list',
    (types_criteries.get_refresh_list()
     || ROW(document_id, docprop_id)::t_refresh_doc)::text);
END $$;

CREATE OR REPLACE FUNCTION types_criteries.get_refresh_list() RETURNS t_refresh_doc_list
LANGUAGE sql STABLE AS $$
  SELECT coalesce(compat.package_state_get('types_criteries', 'refresh_list'), '{}')
           ::t_refresh_doc_list
$$;

-- The stored criteria, ordered by name.
CREATE OR REPLACE FUNCTION types_criteries.get_criteries() RETURNS t_docf_criteries
LANGUAGE sql STABLE AS $$
  SELECT coalesce(array_agg(c ORDER BY c.cr_name), '{}')::t_docf_criteries
    FROM unnest(coalesce(compat.package_state_get('types_criteries', 'criteries'), '{}')
                  ::t_docf_criteries) c
$$;

-- CRITS$(crit_name) := criterion: a criterion stored under a name replaces the earlier one.
CREATE OR REPLACE PROCEDURE types_criteries.crits$(crit_name text, criterion t_docf_criteria)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM compat.package_state_set('types_criteries', 'criteries',
    ((SELECT coalesce(array_agg(c), '{}')::t_docf_criteries
        FROM unnest(types_criteries.get_criteries()) c
       WHERE c.cr_name IS DISTINCT FROM crit_name) || criterion)::text);
END $$;

-- Stores each criterion of the list in order, as CRITS$ assignments do (a later one of a name
-- replaces an earlier one). The server hands the client's criteria over so, as one bound value.
-- One statement for the whole list: a CRITS$ call per criterion rewrote every stored one, and
-- 10,000 criteria took a minute.
CREATE OR REPLACE PROCEDURE types_criteries.put_criteries(criteries t_docf_criteries)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM compat.package_state_set('types_criteries', 'criteries',
    (SELECT coalesce(array_agg(c.kept), '{}')::t_docf_criteries
       FROM (SELECT DISTINCT ON (x.cr_name)
                    ROW(x.cr_name, x."cr_number#0", x."cr_number#1", x."cr_value#0",
                        x."cr_value#1", x."cr_value#2")::t_docf_criteria AS kept
               FROM (SELECT s.*, 0::bigint AS place
                       FROM unnest(types_criteries.get_criteries()) s
                     UNION ALL
                     SELECT n.*
                       FROM unnest(coalesce(criteries, '{}')::t_docf_criteria[])
                            WITH ORDINALITY n) x
              ORDER BY x.cr_name, x.place DESC) c)::text);
END $$;
