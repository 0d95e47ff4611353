-- Property values of formalized documents: up to three parts per value, several values
-- (plural) per property, a long first part in doc_prop_clob. repeat -1 marks temporary
-- calculated values.
CREATE TABLE doc_properties (
  document_id integer NOT NULL,
  docprop_id integer NOT NULL,
  repeat integer NOT NULL DEFAULT 0,
  plural integer NOT NULL DEFAULT 0,
  "doc_prop_value#multi_0" text,
  "doc_prop_value#multi_1" text,
  "doc_prop_value#multi_2" text,
  doc_prop_clob text);
CREATE INDEX doc_properties_document ON doc_properties (document_id, docprop_id);
