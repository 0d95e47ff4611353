-- TYPES_CRITERIES: report criteria and the refresh list that report procedures fill, kept in
-- the session's package state (keys "criteries" and "refresh_list").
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
