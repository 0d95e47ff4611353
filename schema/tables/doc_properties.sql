-- Property values of formalized documents, one row per value part: multi 0 is the value
-- itself, multi 1 its upper and multi 2 its lower value; plural numbers the values of a
-- multi-valued property from 0; repeat separates value sets of one document (0 the
-- document's own, -1 temporary calculated values). A value longer than doc_prop_value holds
-- keeps its whole text in doc_prop_clob of its multi 0 row. PKG_VALUES hands the parts of
-- one plural over as one T_DOCF_PROP_VALUE.
CREATE TABLE doc_properties (
  document_id integer NOT NULL,
  docprop_id integer NOT NULL,
  repeat integer NOT NULL DEFAULT 0,
  plural integer NOT NULL DEFAULT 0,
  multi integer NOT NULL DEFAULT 0 CHECK (multi BETWEEN 0 AND 2),
  doc_prop_value text,
  doc_prop_clob text);
CREATE INDEX doc_properties_document ON doc_properties (document_id, docprop_id);
