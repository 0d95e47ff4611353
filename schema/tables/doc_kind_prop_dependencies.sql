-- Dependencies between properties: the value of dependent_docprop_id depends on that of
-- docprop_id. Followed from a property, the rows form a chain whose length is the
-- property's dependency level (docprop_vlevel).
CREATE TABLE doc_kind_prop_dependencies (
  dependent_docprop_id integer NOT NULL,
  docprop_id integer NOT NULL,
  PRIMARY KEY (dependent_docprop_id, docprop_id));
