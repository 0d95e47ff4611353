-- PKG_XML: search statements over formalized documents from XML filters.
-- The statement's rows: 0 DOCUMENT_ID, 1 DOC_DESCR, 2 EVENT_DATE, 3 DOCKIND_NAME,
-- 4 STATUS_NAME, 5 EVENT_USER_NAME, 6 DOCKIND_ID, 7 DOCEVENTKIND_ID, 8 DOC_NAME, 9 PARENT,
-- 10 SPECIAL; documents_tree is there as both dt and t, so that the conditions the server
-- appends (dt.document_id, dt.parent) and an ORDER BY t.DOCUMENT_ID both fit.
-- Of the filters, this stand-in reads the document kind (attribute DOCKIND_ID of the root
-- element of XML_SYS$, else of XML_USER$); STR_FILTER is SQL text appended to the
-- conditions. QUERY_MODE, PMASK and PERMISSIONS choose among the shapes and permission
-- checks of the full package; the statement here is the same for all of them, restricted to
-- documents whose kind the user may read.
-- Oracle functions with OUT parameters are procedures here whose last parameter,
-- "return", carries the function's value.
CREATE SCHEMA pkg_xml;

-- The kind named by a filter, NULL when it names none; malformed XML raises.
CREATE OR REPLACE FUNCTION pkg_xml.filter_kind$(filter t_varchar2s) RETURNS integer
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  text_of text := array_to_string(filter, '');
BEGIN
  IF coalesce(btrim(text_of), '') = '' THEN
    RETURN NULL;
  END IF;
  RETURN (xpath('/*/@DOCKIND_ID', text_of::xml))[1]::text::integer;
END $$;

CREATE OR REPLACE FUNCTION pkg_xml.pieces$(sql text) RETURNS t_varchar2s
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(array_agg(substr(sql, n * 256 + 1, 256) ORDER BY n), '{}')
    FROM generate_series(0, (length(sql) - 1) / 256) n
$$;

-- Builds the statement into STATEMENT$ (pieces of 256); answers NULL, or the error text when
-- a filter cannot be read.
CREATE OR REPLACE PROCEDURE pkg_xml.query_filter(
    xml_sys$ t_varchar2s, xml_user$ t_varchar2s, str_filter t_varchar2s,
    query_mode numeric, INOUT statement$ t_varchar2s, pmask numeric,
    permissions numeric, OUT "return" text)
LANGUAGE plpgsql AS $$
DECLARE
  kind integer;
BEGIN
  statement$ := '{}';
  BEGIN
    kind := coalesce(pkg_xml.filter_kind$(xml_sys$), pkg_xml.filter_kind$(xml_user$));
  EXCEPTION WHEN others THEN
    "return" := 'Ошибка разбора XML фильтра: ' || SQLERRM;
    RETURN;
  END;
  statement$ := pkg_xml.pieces$(
    'SELECT dt.document_id, dt.doc_descr, de.event_date, k.value AS dockind_name,'
    || ' s.value AS status_name, u.display AS event_user_name, dt.dockind_id,'
    || ' de.doceventkind_id, dt.doc_name, dt.parent, dt.special'
    || ' FROM documents_tree dt JOIN documents_tree t ON t.document_id = dt.document_id'
    || ' LEFT JOIN LATERAL (SELECT e.event_date, e.doceventkind_id, e.event_user FROM doc_events e'
    || ' WHERE e.document_id = dt.document_id AND e.history = 0'
    || ' ORDER BY e.docevent_id DESC LIMIT 1) de ON true'
    || ' LEFT JOIN vocabs k ON k.value_id = dt.dockind_id'
    || ' LEFT JOIN vocabs s ON s.value_id = de.doceventkind_id'
    || ' LEFT JOIN clients_tree u ON u.ct_item_id = de.event_user'
    || ' WHERE dt.doc_name = ''/\'''
    || ' AND documents.docf_get_permissions(dt.dockind_id, NULL, NULL) & 1 <> 0'
    || CASE WHEN kind IS NOT NULL THEN ' AND dt.dockind_id = ' || kind ELSE '' END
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
    OPEN c FOR EXECUTE 'SELECT count(*) AS cnt FROM (' || array_to_string(statement$, '') || ') q';
  END IF;
  "return" := c;
END $$;
