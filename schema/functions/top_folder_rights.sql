-- What an installation grants on the archive's top folders (parent 0), so that a user sees the
-- folders he expects from the start: the folder's own contact (usercode) and the
-- administrators' role (847) every right (allow 255, deny 0) on the folder, and so on all
-- below it. The grants are ordinary permission modifiers, which the permission operations
-- change or take back later. FOLDER$ NULL grants on every top folder; an owner that already
-- holds a modifier on the folder keeps it as it is, so running it again changes nothing.
-- A trigger calls it, so the owner keeps it with a search path of its own
-- (rights/050_script_role.sql); PL/pgSQL, whose calls a check of the catalog can list.
CREATE OR REPLACE FUNCTION grant_top_folder_rights(folder$ integer) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  INSERT INTO public.doc_permissions (docfolder_id, ct_item_id, userrole_id, allow, deny)
  SELECT g.docfolder_id, g.ct_item_id, g.userrole_id, 255, 0
    FROM (SELECT f.docfolder_id, f.usercode AS ct_item_id, NULL::integer AS userrole_id
            FROM public.doc_folders_forest f WHERE f.parent = 0 AND f.usercode IS NOT NULL
          UNION ALL
          SELECT f.docfolder_id, NULL, 847 FROM public.doc_folders_forest f WHERE f.parent = 0) g
   WHERE (folder$ IS NULL OR g.docfolder_id = folder$)
     AND NOT EXISTS (
           SELECT 1 FROM public.doc_permissions p
            WHERE p.docfolder_id = g.docfolder_id AND p.document_id IS NULL
              AND p.ct_item_id IS NOT DISTINCT FROM g.ct_item_id
              AND p.userrole_id IS NOT DISTINCT FROM g.userrole_id);
END $$;

-- Every new top folder gets them: a new contact's own (functions/contact_card.sql) and one
-- that a client makes at the top of the archive. The owner's, as every trigger's routine is.
CREATE OR REPLACE FUNCTION doc_folders_forest_new_top_folder() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM public.grant_top_folder_rights(NEW.docfolder_id);
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER doc_folders_forest_new_top_folder AFTER INSERT ON doc_folders_forest
  FOR EACH ROW WHEN (NEW.parent = 0) EXECUTE FUNCTION doc_folders_forest_new_top_folder();
