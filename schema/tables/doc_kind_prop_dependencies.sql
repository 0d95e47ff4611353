-- Dependencies between properties: the value of docprop_id depends on that of
-- depends_on_id. Followed from a property, the rows form a chain whose length is the
-- property's dependency level (docprop_vlevel).
CREATE TABLE doc_kind_prop_dependencies (
  docprop_id integer NOT NULL,
  depends_on_id integer NOT NULL,
  PRIMARY KEY (docprop_id, depends_on_id));
