-- doc_search_mask: the place of each current event's folder (history 0) as a text the archive
-- search matches with LIKE:
--   '0.' || '.c1.c2...ck' || '.0.' || '.f1.f2...fm' || '.'
-- c1..ck the contacts-tree items from the top down to the item whose root folder f1 is
-- (doc_folders_forest.usercode; none for a root folder of no item), f1..fm the folders from
-- the root down to the event's. So
--   LIKE '0.%.0.%.' || f || '.%'   is folder f and every folder below it, a root folder too;
--   LIKE '0.%.' || u || '.%0.%'    the folders of contacts-tree item u and the items below it,
--                                  a top item too;
--   LIKE '0.%'                      every folder.
-- Folder ids and contacts-tree ids come from separate sequences and may be equal: the second
-- pattern then also matches the folders below a folder u when a later folder id ends in 0
-- ('.u.' in the folders' part, followed by '0.'). The search's permission test still filters
-- what the user sees. A view, so the masks follow every event written and every folder or
-- contacts-tree item moved at once; walks stop at 100 levels (a loop is not listed).
-- doc_folder_search_mask holds the mask of each folder reached from a root; doc_search_mask
-- gives it to each current event. The archive search matches the folders' masks and reaches
-- the events by folder, without making the mask of every event.
CREATE OR REPLACE VIEW doc_folder_search_mask AS
WITH RECURSIVE folders (docfolder_id, root_item, path, depth) AS (
  SELECT docfolder_id, usercode, '.' || docfolder_id, 0 FROM doc_folders_forest WHERE parent = 0
  UNION ALL
  SELECT f.docfolder_id, p.root_item, p.path || '.' || f.docfolder_id, p.depth + 1
    FROM doc_folders_forest f JOIN folders p ON f.parent = p.docfolder_id
   WHERE p.depth < 100
), items (ct_item_id, path, depth) AS (
  SELECT ct_item_id, '.' || ct_item_id, 0 FROM clients_tree WHERE parent = 0
  UNION ALL
  SELECT c.ct_item_id, i.path || '.' || c.ct_item_id, i.depth + 1
    FROM clients_tree c JOIN items i ON c.parent = i.ct_item_id
   WHERE i.depth < 100
)
SELECT f.docfolder_id, '0.' || coalesce(i.path, '') || '.0.' || f.path || '.' AS folder_mask
  FROM folders f
  LEFT JOIN items i ON i.ct_item_id = f.root_item;

CREATE OR REPLACE VIEW doc_search_mask AS
SELECT de.docevent_id, m.folder_mask
  FROM doc_events de
  JOIN doc_folder_search_mask m ON m.docfolder_id = de.docfolder_id
 WHERE de.history = 0;
