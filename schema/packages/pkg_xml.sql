-- PKG_XML: search statements over formalized documents from XML filters.
--
-- What this stand-in reads of the filters:
-- - the document kind: attribute DOCKIND_ID of the root element of XML_SYS$, else of
--   XML_USER$ (a number, or LIGHT for the kind the client works with, which the statement
--   names as the placeholder :LIGHT_KIND_ID for the server to fill in);
-- - STR_FILTER: SQL text appended to the conditions (and may end in an ORDER BY);
-- - PERMISSIONS other than 0: only documents of kinds where the user's role holds every bit
--   of PMASK; PMASK bit 16 (the browser's) adds field 11, BROWSER_MASK, the role's bits on the
--   document's kind as text.
-- A filter that is not well-formed XML comes back as the error text, never raised.
--
-- The statement by QUERY_MODE (documents_tree is there as both dt and t, so that the
-- conditions the server appends, dt.document_id and dt.parent, and an ORDER BY
-- t.DOCUMENT_ID fit every mode):
-- - 0, 1 and any mode not named below: one row per document: 0 DOCUMENT_ID, 1 DOC_DESCR,
--   2 EVENT_DATE, 3 DOCKIND_NAME, 4 STATUS_NAME, 5 EVENT_USER_NAME, 6 DOCKIND_ID,
--   7 DOCEVENTKIND_ID, 8 DOC_NAME, 9 PARENT, 10 SPECIAL (11 BROWSER_MASK, see PMASK).
-- - 2 and 4 (analytics): one row per document: DOCUMENT_ID (integer), DOC_DESCR (text),
--   EVENT_DATE (date, NULL without events), VALUE_SUM (the sum of the document's numeric
--   values, NULL without any), HAS_PARENT (boolean).
-- - 3 (values): one row per value of the found documents: DOCUMENT_ID, PLURAL (0 for the
--   first row of a document, then 1, 2... for the further values of its multi-valued
--   properties) and one text field P_<docprop_id> per property of the filter's kind, in id
--   order, holding the value of that plural (NULL when the property has none). Rows of one
--   document come together only when STR_FILTER orders them so.
-- Oracle functions with OUT parameters are procedures here whose last parameter,
-- "return", carries the function's value.
CREATE SCHEMA IF NOT EXISTS pkg_xml;

-- The kind named by a filter: digits, 'LIGHT', or NULL when it names none; malformed XML
-- raises.
CREATE OR REPLACE FUNCTION pkg_xml.filter_kind$(filter t_varchar2s) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  text_of text := array_to_string(filter, '');
  kind text;
BEGIN
  IF coalesce(btrim(text_of), '') = '' THEN
    RETURN NULL;
  END IF;
  kind := (xpath('/*/@DOCKIND_ID', text_of::xml))[1]::text;
  IF kind IS NULL OR kind = 'LIGHT' THEN
    RETURN kind;
  END IF;
  RETURN kind::integer::text;
END $$;

CREATE OR REPLACE FUNCTION pkg_xml.pieces$(sql text) RETURNS t_varchar2s
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(array_agg(substr(sql, n * 256 + 1, 256) ORDER BY n), '{}')
    FROM generate_series(0, (length(sql) - 1) / 256) n
$$;

-- The FROM and WHERE of every mode, up to the caller's filter.
CREATE OR REPLACE FUNCTION pkg_xml.body$(kind text, pmask numeric, permissions numeric)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT ' FROM documents_tree dt JOIN documents_tree t ON t.document_id = dt.document_id'
    || ' LEFT JOIN LATERAL (SELECT e.event_date, e.doceventkind_id, e.event_user FROM doc_events e'
    || ' WHERE e.document_id = dt.document_id AND e.history = 0'
    || ' ORDER BY e.docevent_id DESC LIMIT 1) de ON true'
    || ' WHERE dt.doc_name = ''/\'''
    || CASE WHEN coalesce(permissions, 0) <> 0
            THEN ' AND dt.dockind_id IN (SELECT p.dockind_id FROM doc_formz_permissions p'
              || ' WHERE p.userrole_id = documents.get_role_id() AND p.docprop_id IS NULL'
              || ' GROUP BY p.dockind_id HAVING bit_or(p.permission) & '
              || coalesce(pmask, 0)::integer || ' = ' || coalesce(pmask, 0)::integer || ')'
            ELSE '' END
    || CASE WHEN kind = 'LIGHT' THEN ' AND dt.dockind_id = :LIGHT_KIND_ID'
            WHEN kind IS NOT NULL THEN ' AND dt.dockind_id = ' || kind
            ELSE '' END
$$;

CREATE OR REPLACE FUNCTION pkg_xml.document_fields$(pmask numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT 'SELECT dt.document_id, dt.doc_descr, de.event_date, k.value AS dockind_name,'
    || ' s.value AS status_name, u.display AS event_user_name, dt.dockind_id,'
    || ' de.doceventkind_id, dt.doc_name, dt.parent, dt.special'
    || CASE WHEN coalesce(pmask, 0)::integer & 16 <> 0
            THEN ', (SELECT bit_or(p.permission) FROM doc_formz_permissions p'
              || ' WHERE p.dockind_id = dt.dockind_id AND p.docprop_id IS NULL'
              || ' AND p.userrole_id = documents.get_role_id()) || '''' AS browser_mask'
            ELSE '' END
$$;

CREATE OR REPLACE FUNCTION pkg_xml.document_joins$() RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT ' LEFT JOIN vocabs k ON k.value_id = dt.dockind_id'
    || ' LEFT JOIN vocabs s ON s.value_id = de.doceventkind_id'
    || ' LEFT JOIN clients_tree u ON u.ct_item_id = de.event_user'
$$;

-- The statement of QUERY_MODE without the caller's filter.
CREATE OR REPLACE FUNCTION pkg_xml.statement$(kind text, query_mode numeric, pmask numeric,
                                              permissions numeric)
RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  props text := '';
  body text := pkg_xml.body$(kind, pmask, permissions);
BEGIN
  IF query_mode IN (2, 4) THEN
    RETURN 'SELECT t.document_id, dt.doc_descr, de.event_date,'
      || ' (SELECT sum(to_number(v.doc_prop_value, ''999999999999D999999'')) FROM doc_properties v'
      || ' WHERE v.document_id = dt.document_id AND v.repeat = 0 AND v.multi = 0'
      || ' AND v.doc_prop_value ~ ''^-?[0-9]{1,12}([.][0-9]{1,6})?$'') AS value_sum,'
      || ' dt.parent > 0 AS has_parent'
      || body;
  ELSIF query_mode = 3 THEN
    IF kind ~ '^[0-9]+$' THEN
      SELECT coalesce(string_agg(', (SELECT v.doc_prop_value FROM doc_properties v'
               || ' WHERE v.document_id = dt.document_id AND v.docprop_id = ' || p.docprop_id
               || ' AND v.repeat = 0 AND v.multi = 0 AND v.plural = pl.plural) AS p_'
               || p.docprop_id, '' ORDER BY p.docprop_id), '')
        INTO props
        FROM doc_kind_properties p WHERE p.dockind_id = kind::integer;
    END IF;
    RETURN 'SELECT dt.document_id, pl.plural' || props
      || replace(body, ' WHERE dt.doc_name',
                 ' CROSS JOIN LATERAL generate_series(0, (SELECT coalesce(max(v.plural), 0)'
                 || ' FROM doc_properties v WHERE v.document_id = dt.document_id'
                 || ' AND v.repeat = 0)) pl(plural) WHERE dt.doc_name');
  END IF;
  RETURN pkg_xml.document_fields$(pmask)
    || replace(body, ' WHERE dt.doc_name', pkg_xml.document_joins$() || ' WHERE dt.doc_name');
END $$;

-- Builds the statement into STATEMENT$ (pieces of 256); answers NULL, or the error text when
-- a filter cannot be read.
CREATE OR REPLACE PROCEDURE pkg_xml.query_filter(
    xml_sys$ t_varchar2s, xml_user$ t_varchar2s, str_filter t_varchar2s,
    query_mode numeric, INOUT statement$ t_varchar2s, pmask numeric,
    permissions numeric, OUT "return" text)
LANGUAGE plpgsql AS $$
DECLARE
  kind text;
BEGIN
  statement$ := '{}';
  BEGIN
    kind := coalesce(pkg_xml.filter_kind$(xml_sys$), pkg_xml.filter_kind$(xml_user$));
  EXCEPTION WHEN others THEN
    "return" := 'Ошибка разбора XML фильтра: ' || SQLERRM;
    RETURN;
  END;
  statement$ := pkg_xml.pieces$(
    pkg_xml.statement$(kind, query_mode, pmask, permissions)
    || CASE WHEN coalesce(cardinality(str_filter), 0) > 0
            THEN ' ' || array_to_string(str_filter, '') ELSE '' END);
END $$;

-- Counts the hits of the statement: a cursor whose first field is the count. The statement
-- comes back in STATEMENT$ too; ERR_MESSAGE$ gets the error text of a filter that cannot be
-- read (the count is then 0).
CREATE OR REPLACE PROCEDURE pkg_xml.query_set(
    xml_sys$ t_varchar2s, xml_user$ t_varchar2s, str_filter t_varchar2s, query_out$ boolean,
    query_mode numeric, INOUT statement$ t_varchar2s, OUT err_message$ text,
    pmask numeric, permissions numeric, OUT "return" refcursor)
LANGUAGE plpgsql AS $$
DECLARE
  c refcursor;
BEGIN
  CALL pkg_xml.query_filter(xml_sys$, xml_user$, str_filter, query_mode, statement$, pmask,
                            permissions, err_message$);
  IF err_message$ IS NOT NULL THEN
    OPEN c FOR SELECT 0 AS cnt;
  ELSE
    -- The count knows no client's kind: a LIGHT filter counts the documents of every kind.
    OPEN c FOR EXECUTE 'SELECT count(*) AS cnt FROM ('
      || replace(array_to_string(statement$, ''), ':LIGHT_KIND_ID', 'dt.dockind_id') || ') q';
  END IF;
  "return" := c;
END $$;
