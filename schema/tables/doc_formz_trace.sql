-- Status transitions: from the status of a permission row to doceventkind_id.
CREATE TABLE doc_formz_trace (
  docfpermission_id integer NOT NULL,
  doceventkind_id integer NOT NULL,
  dockind_id integer,
  canuser integer);
