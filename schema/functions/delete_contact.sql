-- Deletes a contact as the user manager's DeleteContact does. The contact's newest folder (its
-- own top folder, with all below it) is deleted, which the deletion does as the contact
-- 'MASTER'; then a contact without current events (doc_events with history 0) loses its tree
-- item with its card, while one with current events keeps both, and its history, under a login
-- marked '<удален>' and cut to 20 characters (a contact without a login loses its item).
-- ORA-20010 "Нет пользователя MASTER" when no contact has that login; ORA-01403 when a contact
-- with current events has no card. It registers nobody: the calling session's registration in
-- DOCUMENTS stays as it was.
--
-- It marks the login, which the server's role may not write, so it runs with the owner's
-- rights, for the server's guard connections alone (rights/040_guard_role.sql), and only for
-- a caller$ (the registered user as the server's registry knows it) whose card holds the
-- administrators' role (847) now: anyone else gets ORA-20042. Nothing here calls a routine
-- that the script editor may replace, which would run with the owner's rights: the folders go
-- by one statement of its own.
CREATE OR REPLACE FUNCTION delete_contact(caller$ integer, ct_item_id$ integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  master_id$ integer;
  docfolder_id$ integer;
  login$ text;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.contacts c WHERE c.ct_item_id = caller$ AND c.user_role = 847) THEN
    RAISE EXCEPTION 'ORA-20042: нет прав на изменение чужой учётной записи';
  END IF;
  SELECT min(c.ct_item_id) INTO master_id$ FROM public.contacts c WHERE c.login = 'MASTER';
  IF master_id$ IS NULL THEN
    RAISE EXCEPTION 'ORA-20010: Нет пользователя MASTER';
  END IF;
  SELECT max(f.docfolder_id) INTO docfolder_id$ FROM public.doc_folders_forest f
   WHERE f.usercode = ct_item_id$;
  IF docfolder_id$ IS NOT NULL THEN
    WITH RECURSIVE tree AS (
      SELECT f.docfolder_id FROM public.doc_folders_forest f WHERE f.docfolder_id = docfolder_id$
      UNION ALL
      SELECT f.docfolder_id FROM public.doc_folders_forest f JOIN tree t ON f.parent = t.docfolder_id)
    DELETE FROM public.doc_folders_forest WHERE docfolder_id IN (SELECT docfolder_id FROM tree);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.doc_events e WHERE e.event_user = ct_item_id$ AND e.history = 0) THEN
    DELETE FROM public.clients_tree t WHERE t.ct_item_id = ct_item_id$;
    RETURN;
  END IF;
  SELECT c.login INTO STRICT login$ FROM public.contacts c WHERE c.ct_item_id = ct_item_id$;
  IF login$ IS NULL THEN
    DELETE FROM public.clients_tree t WHERE t.ct_item_id = ct_item_id$;
  ELSE
    UPDATE public.contacts c SET login = substr('<удален>' || login$, 1, 20)
     WHERE c.ct_item_id = ct_item_id$;
  END IF;
END $$;
