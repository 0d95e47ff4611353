-- DOCUMENTS: statuses, deletion and searches of formalized documents.
-- A document's status is the event kind of its newest current event (history 0); setting a
-- status makes the current events history and adds the new one.
-- Oracle functions with OUT parameters are procedures here whose last parameter,
-- "return", carries the function's value.

CREATE OR REPLACE PROCEDURE documents.docf_get_status(
    document_id$ numeric, OUT docevent_id$ numeric,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  SELECT e.docevent_id, e.doceventkind_id INTO docevent_id$, "return"
    FROM doc_events e WHERE e.document_id = document_id$ AND e.history = 0
   ORDER BY e.docevent_id DESC LIMIT 1;
END $$;

CREATE OR REPLACE PROCEDURE documents.docf_get_status_last(
    document_id$ numeric, OUT docevent_id$ numeric,
    OUT event_date$ oracle.date, OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  -- An unknown document has no last change to tell of (a document without events has NULLs).
  IF NOT EXISTS (SELECT 1 FROM documents_tree WHERE document_id = document_id$) THEN
    RAISE EXCEPTION 'ORA-01403: no data found';
  END IF;
  SELECT e.docevent_id, e.event_date, e.doceventkind_id
    INTO docevent_id$, event_date$, "return"
    FROM doc_events e WHERE e.document_id = document_id$ AND e.history = 0
   ORDER BY e.docevent_id DESC LIMIT 1;
END $$;

-- The statuses the registered user's role may give a document of a kind in its current
-- status: DOCEVENTKIND_ID, NAME, VALUE (of the status in 'Doc_EventKind'), CANUSER, and 1
-- when the status is the document's current one.
CREATE OR REPLACE FUNCTION documents.docf_get_document_statuses_2(
    doc_id$ numeric, dockind_id$ numeric, status_id$ numeric)
RETURNS refcursor LANGUAGE plpgsql AS $$
DECLARE
  c refcursor;
  role numeric := documents.get_role_id();
BEGIN
  OPEN c FOR
    SELECT t.doceventkind_id, v.name, v.value, coalesce(t.canuser, 0) AS canuser,
           CASE WHEN t.doceventkind_id = status_id$ THEN 1 ELSE 0 END AS current_status
      FROM doc_formz_permissions p
      JOIN doc_formz_trace t ON t.docfpermission_id = p.docfpermission_id
      LEFT JOIN vocabs v ON v.value_id = t.doceventkind_id
     WHERE p.dockind_id = dockind_id$ AND p.doceventkind_id = status_id$
       AND p.docprop_id IS NULL AND p.userrole_id = role
     ORDER BY t.doceventkind_id;
  RETURN c;
END $$;

-- Gives a document a new status as the registered user; RESULT 0. The server commits
-- (COMMITER is not acted on: nothing commits inside a call), and the calculation stack
-- (STACK, FLAG_STACK, FLAG_RUN), CANUSER$ and DEF$ have no calculations to drive here.
CREATE OR REPLACE PROCEDURE documents.docf_set_status_2(
    document_id$ numeric, doceventkind_id$ numeric,
    OUT result numeric, stack numeric, flag_stack boolean,
    canuser$ numeric, commiter boolean, def$ numeric, flag_run boolean)
LANGUAGE plpgsql AS $$
DECLARE
  usr numeric := documents.registered_user_id();
  previous integer;
  folder integer;
BEGIN
  SELECT docevent_id, docfolder_id INTO previous, folder FROM doc_events
   WHERE document_id = document_id$ AND history = 0 ORDER BY docevent_id DESC LIMIT 1;
  UPDATE doc_events SET history = 1 WHERE document_id = document_id$ AND history = 0;
  INSERT INTO doc_events (previous_event, doceventkind_id, document_id, dockind_id,
                          docfolder_id, event_user, history)
  SELECT previous, doceventkind_id$, document_id$, dt.dockind_id, folder, usr, 0
    FROM documents_tree dt WHERE dt.document_id = document_id$;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'ORA-20012: document % does not exist', document_id$;
  END IF;
  result := 0;
END $$;

-- Deletes a formalized document: at once with its values, references and events
-- (DEL_IMMEDIATE), or by a 'deleted' event. Without SYSTEMUSER the user's role needs the
-- delete bit (4) of the kind.
CREATE OR REPLACE PROCEDURE documents.docf_delete(
    document_id$ numeric, del_immediate boolean, systemuser boolean)
LANGUAGE plpgsql AS $$
DECLARE
  kind integer;
  deleted numeric := documents.get_doceventkind_id$('deleted');
  result numeric;
BEGIN
  PERFORM documents.registered_user_id();
  SELECT dockind_id INTO kind FROM documents_tree WHERE document_id = document_id$;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'ORA-20012: document % does not exist', document_id$;
  END IF;
  IF NOT coalesce(systemuser, false)
     AND documents.docf_get_permissions(kind, NULL, NULL) & 4 = 0 THEN
    RAISE EXCEPTION 'ORA-20013: no permission to delete document %', document_id$;
  END IF;
  IF coalesce(del_immediate, false) THEN
    DELETE FROM doc_properties WHERE document_id = document_id$;
    DELETE FROM doc_references WHERE docsource_id = document_id$ OR doctarget_id = document_id$;
    DELETE FROM doc_events WHERE document_id = document_id$;
    DELETE FROM documents_tree WHERE document_id = document_id$;
  ELSE
    CALL documents.docf_set_status_2(document_id$, deleted, result, NULL, false, NULL, false,
                                     NULL, false);
  END IF;
END $$;

-- DOCF_DELETE as a step of a calculation stack; the stack has nothing to record here.
CREATE OR REPLACE PROCEDURE documents.docf_delete_2(
    document_id$ numeric, del_immediate boolean, systemuser boolean,
    stack_id$ numeric, flag_stack boolean, commiter boolean)
LANGUAGE plpgsql AS $$
BEGIN
  CALL documents.docf_delete(document_id$, del_immediate, systemuser);
END $$;

-- The documents of a kind that pass a predicate: DOCUMENT_ID, DOC_DESCR, DOC_PERMISSION.
-- The predicate is SQL over documents_tree dt that the server builds from a search request.
CREATE OR REPLACE FUNCTION documents.docf_search(
    dockind_id numeric, where_predicate text)
RETURNS refcursor LANGUAGE plpgsql AS $$
DECLARE
  c refcursor;
BEGIN
  OPEN c FOR EXECUTE
    'SELECT dt.document_id, dt.doc_descr,'
    ' documents.docf_get_permissions(dt.dockind_id, NULL, NULL) AS doc_permission'
    ' FROM documents_tree dt WHERE dt.dockind_id = $1 AND dt.doc_name = ''/\'''
    || CASE WHEN coalesce(where_predicate, '') <> '' THEN ' AND (' || where_predicate || ')'
            ELSE '' END
    || ' ORDER BY dt.document_id'
    USING dockind_id;
  RETURN c;
END $$;

-- The ids of the documents of a kind whose value of a property is the least (or, HIGHEST,
-- the greatest) of them all, compared as numbers (type 'n'), dates 'dd.mm.yyyy^hh24:mi:ss'
-- (type 'd') or texts: "(id,...)", or "(NULL)" when no document holds a value. Values that
-- are not of the type are left out.
CREATE OR REPLACE FUNCTION documents.docf_extreme_documents$(
    kind numeric, prop numeric, value_type text, highest boolean) RETURNS text
LANGUAGE sql STABLE AS $$
  WITH candidates AS (
    SELECT p.document_id,
           CASE WHEN value_type = 'n'
                 AND p.doc_prop_value ~ '^\s*[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?\s*$'
                THEN btrim(p.doc_prop_value)::numeric END AS n,
           CASE WHEN value_type = 'd'
                 AND p.doc_prop_value ~ '^[0-9]{2}[.][0-9]{2}[.][0-9]{4}\^[0-9]{2}:[0-9]{2}:[0-9]{2}$'
                THEN to_timestamp(p.doc_prop_value, 'DD.MM.YYYY^HH24:MI:SS') END AS d,
           CASE WHEN value_type NOT IN ('n', 'd') THEN p.doc_prop_value END AS s
      FROM doc_properties p JOIN documents_tree t ON t.document_id = p.document_id
     WHERE t.dockind_id = kind AND p.docprop_id = prop AND p.doc_prop_value IS NOT NULL),
  best AS (
    SELECT CASE WHEN highest THEN max(n) ELSE min(n) END AS n,
           CASE WHEN highest THEN max(d) ELSE min(d) END AS d,
           CASE WHEN highest THEN max(s) ELSE min(s) END AS s
      FROM candidates)
  SELECT '(' || coalesce(string_agg(DISTINCT c.document_id::text, ','), 'NULL') || ')'
    FROM candidates c, best b
   WHERE c.n = b.n OR c.d = b.d OR c.s = b.s
$$;

-- The condition of a function call of a search, "NAME(ARGUMENT)": the ids that the function
-- NAME (an identifier, or one qualified by its schema) returns as a set for its one text
-- argument (a quoted literal or the text as written), as "dp.document_id IN (id,...)", with
-- NULL in the list when it returns none. The name goes in quoted and the argument bound, so
-- nothing of the call but the function's own answer reaches the statement.
CREATE OR REPLACE FUNCTION documents.docf_function_condition$(call text) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  parts text[] := regexp_match(call,
    '^\s*([A-Za-z_][A-Za-z0-9_$#]*(?:[.][A-Za-z_][A-Za-z0-9_$#]*)?)\s*[(](.*)[)]\s*$');
  name text;
  arg text;
  ids text;
BEGIN
  IF parts IS NULL THEN
    RAISE EXCEPTION 'ORA-00904: "%": invalid identifier', call;
  END IF;
  SELECT string_agg(quote_ident(lower(p)), '.') INTO name
    FROM unnest(string_to_array(parts[1], '.')) p;
  arg := btrim(parts[2]);
  IF arg ~ '^''.*''$' THEN
    arg := replace(substr(arg, 2, length(arg) - 2), '''''', '''');
  END IF;
  EXECUTE 'SELECT string_agg(DISTINCT x::bigint::text, '','') FROM ' || name || '($1) AS f(x)'
    INTO ids USING arg;
  RETURN 'dp.document_id IN (' || coalesce(ids, 'NULL') || ')';
END $$;

-- The value of element I of a search's bind data, as SQL text: 1 a document kind by name, 2
-- a property by name in a kind (N_PARAM, or the kind of element REF_VAR), 3 the vocabulary of
-- a vocabulary property (docprop_kind 4, its docprop_object naming the vocabulary; the
-- property N_PARAM or that of element REF_VAR), 4 a status by name, 6 and 7 the documents of
-- kind N_PARAM holding the least and the greatest value of property REF_VAR (as the type
-- that S_PARAM starts with), 8 a function call's condition. 'NULL' where nothing is found.
CREATE OR REPLACE FUNCTION documents.docf_bind_value$(
    data t_docf_search_dyn_bind_data, i integer) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  e t_docf_search_dyn_bind_element := data[i];
  owner numeric;
BEGIN
  IF e.data_kind = 1 THEN
    RETURN coalesce(documents.vocab_value_id$('Doc_Kind', e.s_param)::text, 'NULL');
  ELSIF e.data_kind IN (2, 3) THEN
    owner := coalesce(e.n_param,
                      nullif(documents.docf_bind_value$(data, e.ref_var::integer), 'NULL')::numeric);
    IF e.data_kind = 2 THEN
      RETURN coalesce((SELECT min(docprop_id) FROM doc_kind_properties
                        WHERE dockind_id = owner AND upper(docprop_name) = upper(e.s_param))::text,
                      'NULL');
    END IF;
    RETURN coalesce((SELECT min(get_vocab_id(btrim(docprop_object))) FROM doc_kind_properties
                      WHERE docprop_id = owner AND docprop_kind = 4)::text, 'NULL');
  ELSIF e.data_kind = 4 THEN
    RETURN coalesce(documents.get_doceventkind_id$(e.s_param)::text, 'NULL');
  ELSIF e.data_kind IN (6, 7) THEN
    RETURN documents.docf_extreme_documents$(e.n_param, e.ref_var, left(e.s_param, 1),
                                             e.data_kind = 7);
  ELSIF e.data_kind = 8 THEN
    RETURN documents.docf_function_condition$(e.s_param);
  END IF;
  RETURN 'NULL';
END $$;

-- The finished statement of an XML search: the pieces joined, each bind name (the prefix and
-- the element's number from 1) replaced by its resolved value, the byte 3 by the id of the
-- status 'deleted', and documents.GET_ROLE_ID (a call without parentheses, as Oracle allows)
-- written as PostgreSQL calls it; cut again into pieces of 2000. The search's function calls
-- run here, on the caller's session.
CREATE OR REPLACE FUNCTION documents.docf_search_xml_string(
    select_statement t_string_list, dyn_bind_element_name text,
    dyn_bind_data t_docf_search_dyn_bind_data)
RETURNS t_string_list LANGUAGE plpgsql AS $$
DECLARE
  sql text := array_to_string(select_statement, '');
  pieces text[] := '{}';
BEGIN
  -- Highest numbers first, so that PREFIX1 does not eat the front of PREFIX12.
  FOR i IN REVERSE coalesce(cardinality(dyn_bind_data), 0)..1 LOOP
    sql := replace(sql, dyn_bind_element_name || i, documents.docf_bind_value$(dyn_bind_data, i));
  END LOOP;
  sql := replace(sql, chr(3), coalesce(documents.get_doceventkind_id$('deleted')::text, 'NULL'));
  sql := replace(sql, 'documents.GET_ROLE_ID)', 'documents.get_role_id())');
  FOR i IN 0..(length(sql) - 1) / 2000 LOOP
    pieces := pieces || substr(sql, i * 2000 + 1, 2000);
  END LOOP;
  RETURN pieces;
END $$;

-- The properties and the statuses of a kind as two cursors, and the status shown for a
-- document not yet stored (the event kind 'created').
CREATE OR REPLACE PROCEDURE documents.docf_get_simple_structure(
    dockind_id$ numeric, OUT properties refcursor, OUT statuses refcursor,
    OUT null_status_id numeric)
LANGUAGE plpgsql AS $$
BEGIN
  OPEN properties FOR
    SELECT docprop_id, docprop_name, docprop_descr, docprop_kind, docprop_object, show_order
      FROM doc_kind_properties WHERE dockind_id = dockind_id$ ORDER BY show_order, docprop_id;
  OPEN statuses FOR
    SELECT DISTINCT p.doceventkind_id, v.name, v.value
      FROM doc_formz_permissions p LEFT JOIN vocabs v ON v.value_id = p.doceventkind_id
     WHERE p.dockind_id = dockind_id$ AND p.doceventkind_id IS NOT NULL
     ORDER BY p.doceventkind_id;
  null_status_id := documents.get_doceventkind_id$('created');
END $$;
