-- The lookups of the report walk (server/reports), one call each per document it reads. Each
-- fails as a SELECT INTO does: no row raises "no data found" (ORA-01403), so a document without
-- a kind or without a current event fails the report call that reads it; two rows raise
-- ORA-01422.

-- A document's kind id and the kind's system name (vocabs.value of its 'Doc_Kind' entry).
CREATE OR REPLACE FUNCTION report_doc_kind(p_document_id integer, OUT typeid integer,
                                           OUT typename text)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  SELECT dtr.dockind_id INTO STRICT typeid
    FROM documents_tree dtr WHERE dtr.document_id = p_document_id;
  SELECT v.value INTO STRICT typename FROM vocabs v WHERE v.value_id = typeid;
END
$$;

-- A document's current status (its doc_events row with history 0): the status's value (the
-- text shown) and name (the system name).
CREATE OR REPLACE FUNCTION report_doc_status(p_document_id integer, OUT status_value text,
                                             OUT status_name text)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_kind integer;
BEGIN
  SELECT de.doceventkind_id INTO STRICT v_kind
    FROM doc_events de WHERE de.document_id = p_document_id AND de.history = 0;
  SELECT v.value, v.name INTO STRICT status_value, status_name
    FROM vocabs v WHERE v.value_id = v_kind;
END
$$;

-- The value of the entry of code p_code in the vocabulary whose upper-cased name is
-- p_upper_name.
CREATE OR REPLACE FUNCTION report_vocab_value(p_upper_name text, p_code integer) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_vocab_id integer;
  v_value text;
BEGIN
  SELECT vv.vocab_id INTO STRICT v_vocab_id
    FROM vocab_vocabs vv WHERE upper(vv.vocab_name) = p_upper_name;
  SELECT v.value INTO STRICT v_value
    FROM vocabs v WHERE v.vocab_id = v_vocab_id AND v.code = p_code;
  RETURN v_value;
END
$$;

-- The id of a vocabulary by its name in any case.
CREATE OR REPLACE FUNCTION report_vocab_id(p_name text) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_vocab_id integer;
BEGIN
  SELECT vv.vocab_id INTO STRICT v_vocab_id
    FROM vocab_vocabs vv WHERE upper(vv.vocab_name) = upper(p_name);
  RETURN v_vocab_id;
END
$$;
