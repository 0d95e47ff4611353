-- A new contact (an item of kind 3 of clients_tree) gets its card, an empty contacts row that
-- goes with the item, and its own top folder of the archive (parent 0, usercode = the
-- contact), named as the item is shown, in which its folders and mail live; the folder's
-- insertion grants the contact its rights there (top_folder_rights.sql). The owner's, with a
-- search path of its own, as every trigger's routine is (rights/050_script_role.sql).
CREATE OR REPLACE FUNCTION clients_tree_new_contact() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  INSERT INTO public.contacts (ct_item_id) VALUES (NEW.ct_item_id);
  INSERT INTO public.doc_folders_forest (parent, docfolder_name, docfolder_kind, usercode)
    VALUES (0, NEW.display, 0, NEW.ct_item_id);
  RETURN NULL;
END $$;
CREATE TRIGGER clients_tree_new_contact AFTER INSERT ON clients_tree
  FOR EACH ROW WHEN (NEW.item_kind = 3) EXECUTE FUNCTION clients_tree_new_contact();
