-- The statuses (entries of 'Doc_EventKind') that documents of a kind may take: check_flag
-- marks a password-protected status, browser_color the colour a browser shows documents of
-- the kind in that status with.
CREATE TABLE doc_kinds_events (
  dockind_id integer NOT NULL,
  doceventkind_id integer NOT NULL,
  check_flag integer,
  browser_color text,
  PRIMARY KEY (dockind_id, doceventkind_id));
