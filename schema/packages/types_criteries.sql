-- TYPES_CRITERIES: report criteria and the refresh list that report procedures fill, kept in
-- the session's package state (keys "criteries" and "refresh_list"). The criteria stand for
-- the package's table CRITS$ indexed by name: one criterion per name.
CREATE SCHEMA types_criteries;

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
CREATE OR REPLACE PROCEDURE types_criteries.put_criteries(criteries t_docf_criteries)
LANGUAGE plpgsql AS $$
DECLARE
  criterion t_docf_criteria;
BEGIN
  FOREACH criterion IN ARRAY coalesce(criteries, '{}')::t_docf_criteria[] LOOP
    CALL types_criteries.crits$(criterion.cr_name, criterion);
  END LOOP;
END $$;
