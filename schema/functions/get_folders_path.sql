-- The path of a folder of the archive: the names from its root folder down to it, the root's
-- included, joined by '\'; NULL for an unknown folder.
CREATE OR REPLACE FUNCTION get_folders_path(p_docfolder_id integer) RETURNS text
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE up (docfolder_id, parent, docfolder_name, depth) AS (
    SELECT docfolder_id, parent, docfolder_name, 0 FROM doc_folders_forest
     WHERE docfolder_id = p_docfolder_id
    UNION ALL
    SELECT f.docfolder_id, f.parent, f.docfolder_name, up.depth + 1
      FROM doc_folders_forest f JOIN up ON f.docfolder_id = up.parent
     WHERE up.depth < 100
  )
  SELECT string_agg(docfolder_name, '\' ORDER BY depth DESC) FROM up
$$;
