-- DOCUMENTS: what the documents object's search reads per folder and per hit. A page of a
-- search computes what is the same for every hit in a folder (its path, whether the search
-- covers it, the registered user's bits on what lies in it) once per folder it meets, walking
-- up from that folder, and for each hit only what differs from its folder's: the folder the
-- document lies in (its home: the folder of its latest current event) and the document's own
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

-- One archive folder as a search sees it, from one walk up from FOLDER to its root: whether
-- the search covers it (listed in FOLDERS, or its doc_folder_search_mask mask matches a LIKE
-- pattern of MASKS; either may be NULL), whether the registered user or the user's role may
-- see what lies in it (bit 1), its path (get_folders_path), the registered user and role, and
-- the bits of the user, of the role and of LISTED_ID on what lies in it
-- (documents.folder_permissions$). A folder that no root reaches within 100 levels (a loop)
-- is none of the archive's: neither covered nor visible. ORA-20007 on a session that has not
-- registered. Not inlined: a page's statement calls it through a lateral subquery keyed by
-- the folder, which the planner memoizes, so that it runs once per folder a page meets (its
-- cost says so), whatever the number of hits there and of the folders elsewhere.
CREATE OR REPLACE FUNCTION documents.search_folder$(
    folder integer, masks text[], folders integer[], listed_id integer)
RETURNS TABLE (searched boolean, visible boolean, folder_path text, contact integer,
               role integer, user_bits integer, role_bits integer, listed_bits integer)
LANGUAGE plpgsql STABLE COST 10000 ROWS 1 AS $$
DECLARE
  f record;
  root_parent integer;
  root_item integer;
  ids text := '';
  items text := '';
BEGIN
  contact := documents.get_user_id();
  role := documents.get_role_id();
  user_bits := 0;
  role_bits := 0;
  listed_bits := 0;
  FOR f IN
    WITH RECURSIVE up (docfolder_id, parent, docfolder_name, usercode, depth) AS (
      SELECT d.docfolder_id, d.parent, d.docfolder_name, d.usercode, 0
        FROM doc_folders_forest d WHERE d.docfolder_id = folder
      UNION ALL
      SELECT d.docfolder_id, d.parent, d.docfolder_name, d.usercode, up.depth + 1
        FROM doc_folders_forest d JOIN up ON d.docfolder_id = up.parent
       WHERE up.parent <> 0 AND up.depth < 100)
    SELECT up.docfolder_id, up.parent, up.docfolder_name, up.usercode, m.*
      FROM up CROSS JOIN LATERAL documents.search_modifiers$(0, up.docfolder_id, contact, role, listed_id) m
     ORDER BY up.depth DESC
  LOOP
    IF root_parent IS NULL THEN
      root_parent := f.parent;
      root_item := f.usercode;
    END IF;
    folder_path := CASE WHEN folder_path IS NULL THEN f.docfolder_name
                        WHEN f.docfolder_name IS NULL THEN folder_path
                        ELSE folder_path || '\' || f.docfolder_name END;
    ids := ids || '.' || f.docfolder_id;
    user_bits := (user_bits | f.user_allow) & ~f.user_deny;
    role_bits := (role_bits | f.role_allow) & ~f.role_deny;
    listed_bits := (listed_bits | f.listed_allow) & ~f.listed_deny;
  END LOOP;
  IF root_parent IS DISTINCT FROM 0 THEN
    searched := false;
    visible := false;
    RETURN NEXT;
    RETURN;
  END IF;
  visible := (user_bits | role_bits) & 1 = 1;
  searched := coalesce(folder = ANY (folders), false);
  IF NOT searched AND masks IS NOT NULL THEN
    -- The contacts-tree items from the top down to the root folder's, as the mask writes them
    -- (none when no top item reaches it within 100 levels).
    WITH RECURSIVE up (ct_item_id, parent, depth) AS (
      SELECT c.ct_item_id, c.parent, 0 FROM clients_tree c WHERE c.ct_item_id = root_item
      UNION ALL
      SELECT c.ct_item_id, c.parent, up.depth + 1
        FROM clients_tree c JOIN up ON c.ct_item_id = up.parent
       WHERE up.parent <> 0 AND up.depth < 100)
    SELECT CASE WHEN bool_or(up.parent = 0) THEN string_agg('.' || up.ct_item_id, '' ORDER BY up.depth DESC)
                ELSE '' END
      INTO items FROM up;
    searched := coalesce(('0.' || items || '.0.' || ids || '.') LIKE ANY (masks), false);
  END IF;
  RETURN NEXT;
END $$;

-- The folder DOCUMENT lies in, its home: the event id and folder of its latest current event
-- that has one, and how many current events with a folder it has. Read through the document's
-- own few events, fenced (see documents.document_folder$). Inlined into the statements that
-- call it.
CREATE OR REPLACE FUNCTION documents.search_home$(document integer)
RETURNS TABLE (event integer, folder integer, events bigint)
LANGUAGE sql STABLE ROWS 1 AS $$
  SELECT max(e.docevent_id), (array_agg(e.docfolder_id ORDER BY e.docevent_id DESC))[1], count(*)
    FROM (SELECT docevent_id, docfolder_id, history FROM doc_events
           WHERE document_id = document OFFSET 0) e
   WHERE e.history = 0 AND e.docfolder_id IS NOT NULL
$$;

-- Of a document DOCUMENT whose home folder gives the contact USER_ID, the role ROLE_ID and
-- LISTED_ID the bits FOLDER_*_BITS (documents.search_folder$): whether the contact or the
-- role may see it (documents.user_can_it bit 1) and LISTED_ID's bits on it
-- (documents.get_effective_permissions), its own modifiers applied last. Inlined into the
-- statements that call it: no call per hit.
CREATE OR REPLACE FUNCTION documents.search_document_bits$(
    document integer, user_id integer, role_id integer, listed_id integer,
    folder_user_bits integer, folder_role_bits integer, folder_listed_bits integer)
RETURNS TABLE (visible boolean, perms integer)
LANGUAGE sql STABLE ROWS 1 AS $$
  SELECT ((folder_user_bits | m.user_allow) & ~m.user_deny
          | (folder_role_bits | m.role_allow) & ~m.role_deny) & 1 = 1,
         (folder_listed_bits | m.listed_allow) & ~m.listed_deny
    FROM documents.search_modifiers$(1, document, user_id, role_id, listed_id) m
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
