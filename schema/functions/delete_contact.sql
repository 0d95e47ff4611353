-- Deletes a contact as the user manager's DeleteContact does. The contact's newest folder (its
-- own top folder, with all below it) is deleted through DOCUMENTS acting as the contact
-- 'MASTER'; then a contact without current events (doc_events with history 0) loses its tree
-- item with its card, while one with current events keeps both, and its history, under a login
-- marked '<удален>' and cut to 20 characters (a contact without a login loses its item).
-- ORA-20010 "Нет пользователя MASTER" when no contact has that login; ORA-01403 when a contact
-- with current events has no card.
--
-- The session's registration in DOCUMENTS is the client's, shared by all its objects: it is
-- put back as it was found (nobody, when nobody was registered) whether the deletion succeeds
-- or fails, since package state outlives a rollback.
CREATE OR REPLACE FUNCTION delete_contact$(ct_item_id$ integer) RETURNS void
LANGUAGE plpgsql SET search_path = public, oracle, pg_catalog, pg_temp AS $$
DECLARE
  master_id$ integer;
  docfolder_id$ integer;
  login$ text;
BEGIN
  SELECT min(c.ct_item_id) INTO master_id$ FROM contacts c WHERE c.login = 'MASTER';
  IF master_id$ IS NULL THEN
    PERFORM raise_application_error(-20010, 'Нет пользователя MASTER');
  END IF;
  SELECT max(f.docfolder_id) INTO docfolder_id$ FROM doc_folders_forest f
   WHERE f.usercode = ct_item_id$;
  IF docfolder_id$ IS NOT NULL THEN
    PERFORM compat.registration_put$(master_id$, 2);
    CALL documents.delete_folder(docfolder_id$);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM doc_events e WHERE e.event_user = ct_item_id$ AND e.history = 0) THEN
    DELETE FROM clients_tree t WHERE t.ct_item_id = ct_item_id$;
    RETURN;
  END IF;
  SELECT c.login INTO STRICT login$ FROM contacts c WHERE c.ct_item_id = ct_item_id$;
  IF login$ IS NULL THEN
    DELETE FROM clients_tree t WHERE t.ct_item_id = ct_item_id$;
  ELSE
    UPDATE contacts c SET login = substr('<удален>' || login$, 1, 20)
     WHERE c.ct_item_id = ct_item_id$;
  END IF;
END $$;

--
-- It marks the login, which the server's role may not write, so it runs with the owner's
-- rights and only for the administrators' role (847): anyone else gets ORA-20042.
CREATE OR REPLACE FUNCTION delete_contact(ct_item_id$ integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, oracle, pg_catalog, pg_temp AS $$
DECLARE
  user_id$ integer := compat.registration_get('user_id');
  regime$ integer := compat.registration_get('regime');
BEGIN
  IF documents.get_role_id() IS DISTINCT FROM 847 THEN
    RAISE EXCEPTION 'ORA-20042: нет прав на изменение чужой учётной записи';
  END IF;
  BEGIN
    PERFORM delete_contact$(ct_item_id$);
  EXCEPTION WHEN OTHERS THEN
    PERFORM compat.registration_put$(user_id$, regime$);
    RAISE;
  END;
  PERFORM compat.registration_put$(user_id$, regime$);
END $$;
