-- One organisation (kind 1) and its administrator (a contact, kind 3), who can log in once a
-- password is set: the seed holds none (scripts/db gives the run database one at its creation
-- and prints it; tests set their own), and a contact without a password cannot log in. The
-- contact 'MASTER' has no password either, so it never logs in: it is the user that deleting
-- a contact acts as in DOCUMENTS. Inserting a contact makes its card and its top folder
-- (functions/contact_card.sql), which the seed then fills. Ids 1001 and up keep clear of the
-- small ids that tests give their own rows.
INSERT INTO clients_tree (ct_item_id, parent, item_kind, display) VALUES
  (1001, 0, 1, 'Организация'),
  (1002, 1001, 3, 'Администратор'),
  (1003, 1001, 3, 'MASTER');

UPDATE contacts SET login = 'admin', user_role = 847 WHERE ct_item_id = 1002;
UPDATE contacts SET login = 'MASTER' WHERE ct_item_id = 1003;
-- Their top folders take their contacts' ids, clear of the small ids tests give folders; the
-- rights granted on them (functions/top_folder_rights.sql) go with them.
UPDATE doc_permissions p SET docfolder_id = f.usercode
  FROM doc_folders_forest f
 WHERE p.docfolder_id = f.docfolder_id AND f.usercode IN (1002, 1003);
UPDATE doc_folders_forest SET docfolder_id = usercode WHERE usercode IN (1002, 1003);

INSERT INTO contacts_ws (ct_item_id, value_id, autorun) VALUES
  (1002, 911, 1);
