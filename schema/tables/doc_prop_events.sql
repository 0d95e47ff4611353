-- Per-status settings of the properties of a document kind.
CREATE TABLE doc_prop_events (
  docprop_id integer NOT NULL,
  doceventkind_id integer NOT NULL,
  dockind_id integer,
  docprop_notnull integer,
  docprop_visible integer,
  docprop_repeat integer,
  docprop_runscript text,
  docprop_rule integer,
  docprop_unique integer,
  PRIMARY KEY (docprop_id, doceventkind_id));
