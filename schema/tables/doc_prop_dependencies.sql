-- The dependencies of documents' values: property dep_prop_id of document
-- dependent_document_id takes its value from document document_id (along the property
-- dependency of doc_kind_prop_dependencies). A search follows these rows from the searched
-- document through as many steps as a property's dependency level.
CREATE TABLE doc_prop_dependencies (
  dependent_document_id integer NOT NULL,
  dep_prop_id integer NOT NULL,
  document_id integer NOT NULL,
  PRIMARY KEY (dependent_document_id, dep_prop_id, document_id));
CREATE INDEX doc_prop_dependencies_document ON doc_prop_dependencies (document_id);
