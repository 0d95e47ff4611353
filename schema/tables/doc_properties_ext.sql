-- The history of values and references: every row written into doc_properties or
-- doc_references is kept here with the time and the registered user of the change (NULL on a
-- session that has not registered). action: 1 written or added, -1 removed; xseq orders the
-- changes of one second.
CREATE TABLE doc_properties_ext (
  document_id integer NOT NULL,
  docprop_id integer NOT NULL,
  repeat integer,
  plural integer,
  multi integer,
  doc_prop_value text,
  doc_prop_clob text,
  action integer NOT NULL,
  xdate timestamp(0) NOT NULL,
  xuser integer,
  xseq bigint GENERATED ALWAYS AS IDENTITY);
CREATE INDEX doc_properties_ext_document ON doc_properties_ext (document_id, docprop_id, xdate);

CREATE TABLE doc_references_ext (
  docsource_id integer NOT NULL,
  docpropsource_id integer NOT NULL,
  doctarget_id integer NOT NULL,
  repeat integer,
  action integer NOT NULL,
  xdate timestamp(0) NOT NULL,
  xuser integer,
  xseq bigint GENERATED ALWAYS AS IDENTITY);
CREATE INDEX doc_references_ext_source ON doc_references_ext (docsource_id, docpropsource_id, xdate);
