-- PKG_XML_REPL loaders: what doc_fetch_properties and doc_fetch write, read back from a
-- staging row of xml_trace (xml_root = the staging name, the text in xml_message). Rows are
-- matched by id: an existing one is replaced, a new one added. Each loader files one protocol
-- row under the job number. The unused leading parameters keep the loaders' call shape.

-- The staged text named CLOB_FIELD, as XML; an error when there is none or more than one.
CREATE OR REPLACE FUNCTION pkg_xml_repl.staged$(clob_field text) RETURNS xml
LANGUAGE plpgsql STABLE AS $$
DECLARE
  texts text[];
BEGIN
  SELECT array_agg(xml_message) INTO texts FROM xml_trace WHERE xml_root = clob_field;
  IF coalesce(cardinality(texts), 0) <> 1 THEN
    RAISE EXCEPTION 'ORA-20040: XML % не найден или не единственный', clob_field;
  END IF;
  RETURN texts[1]::xml;
END $$;

CREATE OR REPLACE FUNCTION pkg_xml_repl.trace$(job_number numeric, path text, message text)
RETURNS void LANGUAGE sql AS $$
  INSERT INTO xml_trace (xml_root, xml_mode, xml_message, xml_path, xml_timestamp, xml_job_num)
  VALUES ('LOADER', 1, message, path, localtimestamp(0), job_number)
$$;

-- Vocabulary entries (VOCABS/VALUE: VOCAB name, ID, CODE, PARENT, NAME; the text is the value).
CREATE OR REPLACE PROCEDURE pkg_xml_repl.doc_loader_vocabs(
    p_unused text, p_replace boolean, p_empty text, p_mode numeric, clob_field text,
    job_number numeric)
LANGUAGE plpgsql AS $$
DECLARE
  n integer;
BEGIN
  INSERT INTO vocabs (vocab_id, value_id, code, parent, name, value)
  SELECT vv.vocab_id, x.id, x.code, coalesce(x.parent, 0), x.name, x.value
    FROM XMLTABLE('/VOCABS/VALUE' PASSING pkg_xml_repl.staged$(clob_field)
                  COLUMNS vocab text PATH '@VOCAB', id integer PATH '@ID',
                          code integer PATH '@CODE', parent integer PATH '@PARENT',
                          name text PATH '@NAME', value text PATH 'text()') x
    JOIN vocab_vocabs vv ON upper(vv.vocab_name) = upper(x.vocab)
  ON CONFLICT (value_id) DO UPDATE SET vocab_id = excluded.vocab_id, code = excluded.code,
    parent = excluded.parent, name = excluded.name, value = excluded.value;
  GET DIAGNOSTICS n = ROW_COUNT;
  PERFORM pkg_xml_repl.trace$(job_number, 'VOCABS', 'Загружено значений словарей: ' || n);
END $$;

-- Properties of document kinds (DOCKINDS/PROPERTY: ID, DOCKIND_ID, NAME, DESCR, KIND, OBJECT).
CREATE OR REPLACE PROCEDURE pkg_xml_repl.doc_loader_properties(
    p_unused text, root text, p_empty text, p_mode numeric, clob_field text,
    job_number numeric)
LANGUAGE plpgsql AS $$
DECLARE
  n integer;
BEGIN
  INSERT INTO doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,
                                   docprop_kind, docprop_object)
  SELECT x.id, x.dockind_id, x.name, x.descr, x.kind, x.object
    FROM XMLTABLE('/DOCKINDS/PROPERTY' PASSING pkg_xml_repl.staged$(clob_field)
                  COLUMNS id integer PATH '@ID', dockind_id integer PATH '@DOCKIND_ID',
                          name text PATH '@NAME', descr text PATH '@DESCR',
                          kind integer PATH '@KIND', object text PATH '@OBJECT') x
  ON CONFLICT (docprop_id) DO UPDATE SET dockind_id = excluded.dockind_id,
    docprop_name = excluded.docprop_name, docprop_descr = excluded.docprop_descr,
    docprop_kind = excluded.docprop_kind, docprop_object = excluded.docprop_object;
  GET DIAGNOSTICS n = ROW_COUNT;
  PERFORM pkg_xml_repl.trace$(job_number, root, 'Загружено реквизитов: ' || n);
END $$;

-- Formalized documents with their values (DOCUMENTS/DOCUMENT: ID, DOCKIND_ID, DESCR; VALUE:
-- DOCPROP_ID, PLURAL, the text the first part): a document's values are replaced whole.
CREATE OR REPLACE PROCEDURE pkg_xml_repl.doc_loader(
    p_unused text, p_empty text, p_mode numeric, clob_field text, job_number numeric)
LANGUAGE plpgsql AS $$
DECLARE
  data xml := pkg_xml_repl.staged$(clob_field);
  n integer;
BEGIN
  -- The temporary table's shape for plpgsql_check, which the test suite runs; a string
  -- performed and dropped everywhere else.
  PERFORM 'PRAGMA:TABLE: loaded_documents$ (id integer, dockind_id integer, descr text, doc xml)';
  CREATE TEMP TABLE IF NOT EXISTS loaded_documents$ (id integer, dockind_id integer,
    descr text, doc xml) ON COMMIT DROP;
  DELETE FROM loaded_documents$;
  INSERT INTO loaded_documents$
  SELECT x.id, x.dockind_id, x.descr, x.doc
    FROM XMLTABLE('/DOCUMENTS/DOCUMENT' PASSING data
                  COLUMNS id integer PATH '@ID', dockind_id integer PATH '@DOCKIND_ID',
                          descr text PATH '@DESCR', doc xml PATH '.') x;
  INSERT INTO documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, dockind_id)
  SELECT id, 0, 0, '/\', descr, dockind_id FROM loaded_documents$
  ON CONFLICT (document_id) DO UPDATE SET doc_descr = excluded.doc_descr,
    dockind_id = excluded.dockind_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  DELETE FROM doc_properties p USING loaded_documents$ d
   WHERE p.document_id = d.id AND p.repeat = 0;
  INSERT INTO doc_properties (document_id, docprop_id, repeat, plural, multi, doc_prop_value,
                              doc_prop_clob)
  SELECT d.id, v.docprop_id, 0, v.plural, 0, substr(v.value, 1, 1500),
         CASE WHEN length(v.value) > 1500 THEN v.value END
    FROM loaded_documents$ d,
         XMLTABLE('/DOCUMENT/VALUE' PASSING d.doc
                  COLUMNS docprop_id integer PATH '@DOCPROP_ID', plural integer PATH '@PLURAL',
                          value text PATH 'text()') v;
  PERFORM pkg_xml_repl.trace$(job_number, 'DOCUMENTS', 'Загружено документов: ' || n);
END $$;
