-- The browser colour of each status (a 'Doc_EventKind' entry) of a document kind.
CREATE TABLE doc_kinds_events (
  dockind_id integer NOT NULL,
  doceventkind_id integer NOT NULL,
  browser_color text,
  PRIMARY KEY (dockind_id, doceventkind_id));
