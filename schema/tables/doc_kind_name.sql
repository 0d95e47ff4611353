-- The display-name rule of a document kind: one row per contributing property.
CREATE TABLE doc_kind_name (
  dockind_id integer NOT NULL,
  docprop_id integer NOT NULL,
  name_prefix text,
  name_suffix text,
  multi_count integer,
  show_null integer,
  null_value text,
  show_order integer);
