-- DOCUMENTS: what the documents object's search reads per folder and per hit. A page of a
-- search reads the folders of its archive once (their paths and the registered user's bits on
-- them, walked from the roots down) and, for each hit, only what differs from its folder's:
-- where its document lies when a later event put it elsewhere, and the document's own
-- modifiers. The results equal get_folders_path and documents.get_effective_permissions /
-- documents.user_can_it of each hit.

-- The modifiers of a folder (DOCOBJECT_TYPE 0) or a document (any other) for a contact
-- (USER_ID), a role (ROLE_ID) and another contact (LISTED_ID): each owner's allowed and
-- denied bits, 0 for none. Inlined into the statements that call it.
CREATE OR REPLACE FUNCTION documents.search_modifiers$(
    docobject_type integer, docobject_id integer, user_id integer, role_id integer,
    listed_id integer)
RETURNS TABLE (user_allow integer, user_deny integer, role_allow integer, role_deny integer,
               listed_allow integer, listed_deny integer)
LANGUAGE sql STABLE ROWS 1 AS $$
  SELECT coalesce(bit_or(p.allow) FILTER (WHERE p.ct_item_id = user_id AND p.userrole_id IS NULL), 0),
         coalesce(bit_or(p.deny) FILTER (WHERE p.ct_item_id = user_id AND p.userrole_id IS NULL), 0),
         coalesce(bit_or(p.allow) FILTER (WHERE p.userrole_id = role_id AND p.ct_item_id IS NULL), 0),
         coalesce(bit_or(p.deny) FILTER (WHERE p.userrole_id = role_id AND p.ct_item_id IS NULL), 0),
         coalesce(bit_or(p.allow) FILTER (WHERE p.ct_item_id = listed_id AND p.userrole_id IS NULL), 0),
         coalesce(bit_or(p.deny) FILTER (WHERE p.ct_item_id = listed_id AND p.userrole_id IS NULL), 0)
    FROM doc_permissions p
   WHERE CASE WHEN docobject_type = 0 THEN p.docfolder_id = docobject_id AND p.document_id IS NULL
              ELSE p.document_id = docobject_id AND p.docfolder_id IS NULL END
$$;

-- The archive folders a search covers: those matching a LIKE pattern of MASKS
-- (doc_folder_search_mask) and those listed in FOLDERS (either may be NULL), as a map from
-- each folder's id (as text) to [its path (get_folders_path), the registered user, the user's
-- role, and the bits on what lies in it (documents.folder_permissions$) of the user, of the
-- role and of LISTED_ID]. A map, so that a hit finds its folder by a look-up whatever their
-- number, where a join read in the hits' order would scan the folders for each. One walk from
-- the roots down computes every folder's from its parent's; folders no root reaches within
-- 100 levels are none of the archive's. ORA-20007 on a session that has not registered.
CREATE OR REPLACE FUNCTION documents.search_folders$(
    masks text[], folders integer[], listed_id integer)
RETURNS jsonb LANGUAGE plpgsql STABLE AS $$
DECLARE
  contact integer := documents.get_user_id();
  role integer := documents.get_role_id();
  map jsonb;
BEGIN
  WITH RECURSIVE walk (docfolder_id, folder_path, user_bits, role_bits, listed_bits, depth) AS (
    SELECT f.docfolder_id, f.docfolder_name, m.user_allow & ~m.user_deny,
           m.role_allow & ~m.role_deny, m.listed_allow & ~m.listed_deny, 0
      FROM doc_folders_forest f
     CROSS JOIN LATERAL documents.search_modifiers$(0, f.docfolder_id, contact, role, listed_id) m
     WHERE f.parent = 0
    UNION ALL
    SELECT f.docfolder_id,
           CASE WHEN w.folder_path IS NULL THEN f.docfolder_name
                WHEN f.docfolder_name IS NULL THEN w.folder_path
                ELSE w.folder_path || '\' || f.docfolder_name END,
           (w.user_bits | m.user_allow) & ~m.user_deny, (w.role_bits | m.role_allow) & ~m.role_deny,
           (w.listed_bits | m.listed_allow) & ~m.listed_deny, w.depth + 1
      FROM doc_folders_forest f
      JOIN walk w ON f.parent = w.docfolder_id
     CROSS JOIN LATERAL documents.search_modifiers$(0, f.docfolder_id, contact, role, listed_id) m
     WHERE w.depth < 100)
  SELECT jsonb_object_agg(w.docfolder_id::text, jsonb_build_array(w.folder_path, contact, role,
                          w.user_bits, w.role_bits, w.listed_bits))
    INTO map
    FROM walk w
   WHERE w.docfolder_id = ANY (folders)
      OR w.docfolder_id IN (SELECT s.docfolder_id FROM doc_folder_search_mask s
                             WHERE s.folder_mask LIKE ANY (masks));
  RETURN coalesce(map, '{}');
END $$;

-- Of a current event EVENT of DOCUMENT in a folder on whose content the owners' bits are
-- FOLDER_*_BITS (documents.search_folders$): whether the contact USER_ID or the role ROLE_ID
-- may see the document (documents.user_can_it bit 1) and LISTED_ID's bits on it
-- (documents.get_effective_permissions). A document lies in the folder of its latest current
-- event that has one: for one a later event put elsewhere that folder's bits are computed.
-- Inlined into the statements that call it: no call per hit.
CREATE OR REPLACE FUNCTION documents.search_document_bits$(
    document integer, event integer, user_id integer, role_id integer, listed_id integer,
    folder_user_bits integer, folder_role_bits integer, folder_listed_bits integer)
RETURNS TABLE (visible boolean, perms integer)
LANGUAGE sql STABLE ROWS 1 AS $$
  SELECT ((b.user_bits | m.user_allow) & ~m.user_deny
          | (b.role_bits | m.role_allow) & ~m.role_deny) & 1 = 1,
         (b.listed_bits | m.listed_allow) & ~m.listed_deny
    FROM (SELECT CASE WHEN l.lies_in IS NULL THEN folder_user_bits
                      ELSE documents.folder_permissions$(1, user_id, l.lies_in) END user_bits,
                 CASE WHEN l.lies_in IS NULL THEN folder_role_bits
                      ELSE documents.folder_permissions$(0, role_id, l.lies_in) END role_bits,
                 CASE WHEN l.lies_in IS NULL THEN folder_listed_bits
                      ELSE documents.folder_permissions$(1, listed_id, l.lies_in) END listed_bits
            -- Once a hit (OFFSET 0: not copied into each CASE).
            FROM (SELECT (SELECT e.docfolder_id FROM doc_events e
                           WHERE e.document_id = document AND e.history = 0
                             AND e.docfolder_id IS NOT NULL AND e.docevent_id > event
                           ORDER BY e.docevent_id DESC LIMIT 1) lies_in OFFSET 0) l) b
   CROSS JOIN documents.search_modifiers$(1, document, user_id, role_id, listed_id) m
$$;

-- A hit of the archive: a current event EVENT of DOCUMENT in the folder FOLDER, an entry of
-- documents.search_folders$ made for LISTED_ID: the folder's path, whether the registered user
-- may see the document and LISTED_ID's bits on it (documents.search_document_bits$). Inlined
-- into the statements that call it.
CREATE OR REPLACE FUNCTION documents.search_hit$(
    folder jsonb, document integer, event integer, listed_id integer)
RETURNS TABLE (folder_path text, visible boolean, perms integer)
LANGUAGE sql STABLE ROWS 1 AS $$
  SELECT folder ->> 0, b.visible, b.perms
    FROM documents.search_document_bits$(document, event, (folder ->> 1)::integer,
           (folder ->> 2)::integer, listed_id, (folder ->> 3)::integer, (folder ->> 4)::integer,
           (folder ->> 5)::integer) b
$$;

-- The files below DOCUMENT, down to 100 levels: its children, theirs, and so on. Read level
-- by level through the parent index; a file's parent is a document (above 0, which marks the
-- top level): said so, the planner keeps to that index even where every document is
-- top-level and the statistics take any parent for 0.
CREATE OR REPLACE FUNCTION documents.files_below$(document integer)
RETURNS integer[] LANGUAGE plpgsql STABLE AS $$
DECLARE
  level integer[] := ARRAY[document];
  below integer[] := '{}';
BEGIN
  FOR depth IN 1 .. 100 LOOP
    SELECT array_agg(d.document_id) INTO level FROM documents_tree d
     WHERE d.parent = ANY (level) AND d.parent > 0;
    EXIT WHEN level IS NULL;
    below := below || level;
  END LOOP;
  RETURN below;
END $$;
