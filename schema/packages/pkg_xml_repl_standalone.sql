-- The standalone routines of the manual XML exchange, over PKG_XML_REPL (beside the package,
-- since their parameters are the package's collection types).

-- The standalone loaders a manual XML load calls, with the arguments of PKG_XML_REPL's
-- loaders of the same names: each reads the staging row named CLOB_FIELD through the package.
CREATE OR REPLACE PROCEDURE doc_loader_vocabs(
    p_unused text, p_replace boolean, p_empty text, p_mode numeric, clob_field text,
    job_number numeric)
LANGUAGE plpgsql AS $$
BEGIN
  CALL pkg_xml_repl.doc_loader_vocabs(p_unused, p_replace, p_empty, p_mode, clob_field,
                                      job_number);
END $$;

CREATE OR REPLACE PROCEDURE doc_loader_properties(
    p_unused text, root text, p_empty text, p_mode numeric, clob_field text,
    job_number numeric)
LANGUAGE plpgsql AS $$
BEGIN
  CALL pkg_xml_repl.doc_loader_properties(p_unused, root, p_empty, p_mode, clob_field,
                                          job_number);
END $$;

CREATE OR REPLACE PROCEDURE doc_loader(
    p_unused text, p_empty text, p_mode numeric, clob_field text, job_number numeric)
LANGUAGE plpgsql AS $$
BEGIN
  CALL pkg_xml_repl.doc_loader(p_unused, p_empty, p_mode, clob_field, job_number);
END $$;

-- The standalone exports a manual XML export calls, over PKG_XML_REPL's: the texts come back
-- whole (NULL when the package wrote nothing), and each files one protocol row in xml_trace
-- under the job number.

-- The document SELDOCID (0: none) and the documents of SELECT_STATEMENT with the values of the
-- properties CHK_LIST names (all when it names none) into CLOB3.
CREATE OR REPLACE PROCEDURE doc_fetch(
    seldocid numeric, select_statement t_number_list, INOUT clob3 text, p_mode numeric,
    chk_list t_number_list, job_num numeric)
LANGUAGE plpgsql AS $$
DECLARE
  params t_doc_fetch;
BEGIN
  params.id$ := seldocid;
  params.doc_id := coalesce(select_statement, '{}');
  params.prop_id := coalesce(chk_list::numeric[]::text[], '{}');
  params.job_num := job_num;
  CALL pkg_xml_repl.doc_fetch(params);
  clob3 := nullif(array_to_string(params.cc, ''), '');
  INSERT INTO xml_trace (xml_root, xml_mode, xml_message, xml_path, xml_job_num)
  VALUES ('FETCH', 1, 'Выгружены документы: ' || coalesce(seldocid::text, '') || ';'
          || coalesce(array_to_string(select_statement, ';'), ''), NULL, job_num);
END $$;

-- The properties of the kind DOC_TYPE and of the kinds FILTR lists and PATH names (kind ids
-- joined by ";") into CLOB2, the vocabularies they name into CLOB1. The protocol row's path is
-- PATH.
CREATE OR REPLACE PROCEDURE doc_fetch_properties(
    doc_type text, path text, filtr t_string_list, INOUT clob2 text, INOUT clob1 text,
    p_mode numeric, p_mode2 numeric, job_num numeric)
LANGUAGE plpgsql AS $$
DECLARE
  params t_doc_fetch_properties;
BEGIN
  params.doc_val$ := doc_type;
  params.object_list := coalesce(filtr, '{}') || coalesce(string_to_array(path, ';'), '{}');
  params.job_num := job_num;
  CALL pkg_xml_repl.doc_fetch_properties(params);
  clob2 := nullif(array_to_string(params.cc_p, ''), '');
  clob1 := nullif(array_to_string(params.cc_v, ''), '');
  INSERT INTO xml_trace (xml_root, xml_mode, xml_message, xml_path, xml_job_num)
  VALUES ('FETCH', 1, 'Выгружены виды: ' || coalesce(doc_type, '') || ';'
          || array_to_string(coalesce(filtr, '{}'), ';'), path, job_num);
END $$;
