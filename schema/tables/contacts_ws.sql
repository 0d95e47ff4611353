-- The workstations (entries of the vocabulary 'Contact_WS') that a contact's client opens.
CREATE TABLE contacts_ws (
  ct_item_id integer NOT NULL REFERENCES contacts (ct_item_id) ON DELETE CASCADE,
  value_id integer NOT NULL,
  autorun integer,  -- 1: opened at start; NULL reads as 0
  PRIMARY KEY (ct_item_id, value_id));
