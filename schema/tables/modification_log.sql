-- Value and reference changes read back from the client protocol files (MakeChangeLog): each
-- rebuild empties the table first, so it holds one rebuild's rows.
CREATE TABLE IF NOT EXISTS modification_log (
  date_modification date,
  docprop_id integer,
  document_id integer,
  docprop_value text,
  modification_kind text);
