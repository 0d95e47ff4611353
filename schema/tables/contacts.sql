-- Users among the contacts, with their role (a value of the vocabulary 'Contact_Role').
CREATE TABLE contacts (
  ct_item_id integer PRIMARY KEY,
  login text,
  user_role integer);
