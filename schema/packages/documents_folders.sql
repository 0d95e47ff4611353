-- DOCUMENTS: folders, copies of documents and read confirmations.

-- The contacts-tree item at the root of the archive: the first top-level item.
CREATE OR REPLACE FUNCTION documents.get_archive_root_ct_item_id() RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT (SELECT min(ct_item_id) FROM clients_tree WHERE parent = 0)
$$;

-- The registered user's own top folder, its number of subfolders and the user's rights on it
-- (all bits: the folder is the user's own). The caller passes DOCFOLDER_ID$ as NULL; NULLs
-- come back when the user has no folder.
CREATE OR REPLACE PROCEDURE documents.get_user_folder(
    INOUT docfolder_id$ numeric, OUT children_count numeric,
    OUT permissions numeric)
LANGUAGE plpgsql AS $$
BEGIN
  SELECT min(f.docfolder_id) INTO docfolder_id$
    FROM doc_folders_forest f WHERE f.parent = 0 AND f.usercode = documents.registered_user_id();
  IF docfolder_id$ IS NOT NULL THEN
    SELECT count(*) INTO children_count FROM doc_folders_forest WHERE parent = docfolder_id$;
    permissions := 255;
  END IF;
END $$;

-- Deletes a folder with its subfolders.
CREATE OR REPLACE PROCEDURE documents.delete_folder(docfolder_id$ numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  WITH RECURSIVE tree AS (
    SELECT docfolder_id FROM doc_folders_forest WHERE docfolder_id = docfolder_id$
    UNION ALL
    SELECT f.docfolder_id FROM doc_folders_forest f JOIN tree t ON f.parent = t.docfolder_id)
  DELETE FROM doc_folders_forest WHERE docfolder_id IN (SELECT docfolder_id FROM tree);
END $$;

-- Moves a folder under another one; not under itself or one of its own subfolders.
CREATE OR REPLACE PROCEDURE documents.move_folder(
    docfolder_id$ numeric, new_parent$ numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  IF EXISTS (
      WITH RECURSIVE tree AS (
        SELECT docfolder_id FROM doc_folders_forest WHERE docfolder_id = docfolder_id$
        UNION ALL
        SELECT f.docfolder_id FROM doc_folders_forest f JOIN tree t ON f.parent = t.docfolder_id)
      SELECT 1 FROM tree WHERE docfolder_id = new_parent$) THEN
    RAISE EXCEPTION 'ORA-20011: a folder cannot be moved into itself';
  END IF;
  UPDATE doc_folders_forest SET parent = new_parent$ WHERE docfolder_id = docfolder_id$;
END $$;

-- Copies a document (given itself, or by one of its events) under a new parent, or under its
-- own parent when NEW_PARENT$ is NULL; answers the copy's id. Every column is copied, so the
-- copy keeps up with columns added to documents_tree. A copy by event is a document's copy
-- and takes the rows below the document (its files) along, each under its own row's copy; a
-- copy of the document alone is one row.
CREATE OR REPLACE FUNCTION documents.copy_file(
    document_id$ numeric, docevent_id$ numeric, new_parent$ numeric)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
  source integer := document_id$;
  copy integer;
  r documents_tree;
BEGIN
  PERFORM documents.registered_user_id();
  IF source IS NULL THEN
    SELECT e.document_id INTO source FROM doc_events e WHERE e.docevent_id = docevent_id$;
  END IF;
  SELECT * INTO r FROM documents_tree WHERE document_id = source;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'ORA-20012: document % does not exist', coalesce(source::text, 'NULL');
  END IF;
  copy := documents.copy_row$(r, coalesce(new_parent$::integer, r.parent));
  IF document_id$ IS NULL THEN
    PERFORM documents.copy_below$(source, copy, ARRAY[source]);
  END IF;
  RETURN copy;
END $$;

-- Inserts a copy of row R under PARENT$ with a new id; answers the id.
CREATE OR REPLACE FUNCTION documents.copy_row$(r documents_tree, parent$ integer)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  r.document_id := nextval(pg_get_serial_sequence('documents_tree', 'document_id'));
  r.parent := parent$;
  INSERT INTO documents_tree SELECT (r).*;
  RETURN r.document_id;
END $$;

-- Copies the rows below SOURCE$ under its copy COPY$, each under its own parent's copy. PATH$
-- holds the rows above: a row met again (a loop of parents) fails as a hierarchical query's
-- walk does, rather than copying for ever.
CREATE OR REPLACE FUNCTION documents.copy_below$(source$ integer, copy$ integer, path$ integer[])
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  r documents_tree;
BEGIN
  FOR r IN SELECT * FROM documents_tree WHERE parent = source$ ORDER BY document_id LOOP
    PERFORM connect_by_loop(r.document_id = ANY (path$));
    PERFORM documents.copy_below$(r.document_id, documents.copy_row$(r, copy$),
                                  path$ || r.document_id);
  END LOOP;
END $$;

-- 1 when the event carries a read confirmation, 0 when not, NULL for an unknown event.
CREATE OR REPLACE FUNCTION documents.get_settled(docevent_id$ numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT (SELECT sign(settled) FROM doc_events WHERE docevent_id = docevent_id$)
$$;
