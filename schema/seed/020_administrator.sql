-- One organisation and its administrator, who can log in once a password is set: the seed
-- holds none (scripts/db gives the run database one at its creation and prints it; tests set
-- their own), and a contact without a password cannot log in. Ids 1001 and up keep clear of
-- the small ids that tests give their own rows.
INSERT INTO clients_tree (ct_item_id, parent, display) VALUES
  (1001, 0, 'Организация'),
  (1002, 1001, 'Администратор');

INSERT INTO contacts (ct_item_id, login, password, user_role) VALUES
  (1002, 'admin', NULL, 847);

INSERT INTO contacts_ws (ct_item_id, value_id, autorun) VALUES
  (1002, 911, 1);
