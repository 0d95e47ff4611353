-- DOCUMENTS: permissions of roles and contacts on folders and documents, and of roles on
-- document kinds. Owner type 0 is a role, 1 a contact; object type 0 is a folder, any other a
-- document.

-- Whether a modifier row is one owner's on one object.
CREATE OR REPLACE FUNCTION documents.permission_of$(
    p doc_permissions, owner_type integer, owner_id numeric, docobject_type integer,
    docobject_id numeric)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN owner_type = 0 THEN p.userrole_id = owner_id AND p.ct_item_id IS NULL
              ELSE p.ct_item_id = owner_id AND p.userrole_id IS NULL END
     AND CASE WHEN docobject_type = 0 THEN p.docfolder_id = docobject_id AND p.document_id IS NULL
              ELSE p.document_id = docobject_id AND p.docfolder_id IS NULL END
$$;

CREATE OR REPLACE PROCEDURE documents.get_permissions_modifiers(
    owner_type integer, owner_id numeric, docobject_type integer,
    docobject_id numeric, OUT perm_allow numeric,
    OUT perm_deny numeric)
LANGUAGE plpgsql AS $$
BEGIN
  SELECT bit_or(allow), bit_or(deny) INTO perm_allow, perm_deny
    FROM doc_permissions p
   WHERE documents.permission_of$(p, owner_type, owner_id, docobject_type, docobject_id);
END $$;

CREATE OR REPLACE PROCEDURE documents.set_permissions_modifiers(
    owner_type integer, owner_id numeric, docobject_type integer,
    docobject_id numeric, perm_allow numeric, perm_deny numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  DELETE FROM doc_permissions p
   WHERE documents.permission_of$(p, owner_type, owner_id, docobject_type, docobject_id);
  INSERT INTO doc_permissions (document_id, docfolder_id, ct_item_id, userrole_id, allow, deny)
  VALUES (CASE WHEN docobject_type <> 0 THEN docobject_id END,
          CASE WHEN docobject_type = 0 THEN docobject_id END,
          CASE WHEN owner_type <> 0 THEN owner_id END,
          CASE WHEN owner_type = 0 THEN owner_id END,
          coalesce(perm_allow, 0), coalesce(perm_deny, 0));
END $$;

-- The bits an owner has on what lies in FOLDER: what the folders from the top down to FOLDER
-- allow minus what they deny, each folder's modifiers overriding those of the folders above.
-- 0 for no folder.
CREATE OR REPLACE FUNCTION documents.folder_permissions$(
    owner_type integer, owner_id numeric, folder integer)
RETURNS integer LANGUAGE plpgsql STABLE AS $$
DECLARE
  bits integer := 0;
  f record;
BEGIN
  FOR f IN
    WITH RECURSIVE up AS (
      SELECT docfolder_id, parent, 1 AS depth FROM doc_folders_forest WHERE docfolder_id = folder
      UNION ALL
      SELECT d.docfolder_id, d.parent, u.depth + 1
        FROM doc_folders_forest d JOIN up u ON d.docfolder_id = u.parent)
    SELECT docfolder_id FROM up ORDER BY depth DESC
  LOOP
    SELECT (bits | coalesce(bit_or(allow), 0)) & ~coalesce(bit_or(deny), 0) INTO bits
      FROM doc_permissions p
     WHERE p.docfolder_id = f.docfolder_id  -- the index's key; the next test decides
       AND documents.permission_of$(p, owner_type, owner_id, 0, f.docfolder_id);
  END LOOP;
  RETURN bits;
END $$;

-- The folder a document lies in: that of its latest current event that has one. Read through
-- the document's own few events, fenced: on a table without statistics yet (a bulk load not
-- yet analyzed) the planner would AND in the folder index for the IS NOT NULL, reading a whole
-- folder's entries a call (minutes for a list of 100,000).
CREATE OR REPLACE FUNCTION documents.document_folder$(document integer)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT e.docfolder_id
    FROM (SELECT docevent_id, docfolder_id, history FROM doc_events
           WHERE document_id = document OFFSET 0) e
   WHERE e.history = 0 AND e.docfolder_id IS NOT NULL
   ORDER BY e.docevent_id DESC LIMIT 1
$$;

-- BITS with an object's own modifiers applied last.
CREATE OR REPLACE FUNCTION documents.own_permissions$(
    bits integer, owner_type integer, owner_id numeric, docobject_type integer,
    docobject_id numeric)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT (bits | coalesce(bit_or(allow), 0)) & ~coalesce(bit_or(deny), 0)
    FROM doc_permissions p
   WHERE (p.docfolder_id = docobject_id::integer OR p.document_id = docobject_id::integer)
     AND documents.permission_of$(p, owner_type, owner_id, docobject_type, docobject_id)
$$;

-- The bits an owner has on DOCUMENT, given FOLDER_BITS, its bits on what lies in FOLDER: a
-- list of one folder's documents computes those once, not once a row; a document that lies
-- elsewhere gets its own folder's.
CREATE OR REPLACE FUNCTION documents.document_permissions$(
    owner_type integer, owner_id numeric, document integer, folder integer,
    folder_bits integer)
RETURNS integer LANGUAGE plpgsql STABLE AS $$
DECLARE
  lies_in integer := documents.document_folder$(document);
BEGIN
  RETURN documents.own_permissions$(
    CASE WHEN lies_in = folder THEN folder_bits
         ELSE documents.folder_permissions$(owner_type, owner_id, lies_in) END,
    owner_type, owner_id, 1, document);
END $$;

-- The bits an owner has on an object: what the folders above it allow minus what they deny
-- (documents.folder_permissions$); with INHERITED_ONLY 0 the object's own modifiers apply
-- last. A document lies in the folder of its current event. GET_FORCE asks for a fresh
-- computation; this one is always computed afresh.
CREATE OR REPLACE FUNCTION documents.get_effective_permissions(
    owner_type integer, owner_id numeric, docobject_type integer,
    docobject_id numeric, inherited_only numeric, get_force boolean)
RETURNS numeric LANGUAGE plpgsql STABLE AS $$
DECLARE
  -- An integer, as the ids are: compared as a number the ids' indexes would go unused and
  -- each call would read every event (a folder list calls it once a row).
  object_id integer := docobject_id;
  bits integer;
BEGIN
  IF docobject_type = 0 THEN
    bits := documents.folder_permissions$(owner_type, owner_id,
              (SELECT parent FROM doc_folders_forest WHERE docfolder_id = object_id));
  ELSE
    bits := documents.folder_permissions$(owner_type, owner_id,
                                          documents.document_folder$(object_id));
  END IF;
  IF coalesce(inherited_only, 0) = 0 THEN
    bits := documents.own_permissions$(bits, owner_type, owner_id, docobject_type, docobject_id);
  END IF;
  RETURN bits;
END $$;

-- The bits as the lists ask for them: the object's own modifiers included, computed afresh.
CREATE OR REPLACE FUNCTION documents.get_effective_permissions(
    owner_type integer, owner_id numeric, docobject_type integer, docobject_id numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT documents.get_effective_permissions(owner_type, owner_id, docobject_type,
                                             docobject_id, 0, false)
$$;

-- Permission bits of a role (the registered user's when USERROLE_ID$ is NULL) on a kind
-- (DOCPROP_ID$ NULL) or on one of its properties, in a status: a row without a status holds in
-- every status, and a NULL DOCEVENTKIND_ID$ takes the bits of all statuses together. 0 when
-- none is set. Queries call it with any of its arguments NULL.
CREATE OR REPLACE FUNCTION documents.docf_get_permissions(
    dockind_id$ numeric, doceventkind_id$ numeric, docprop_id$ numeric, userrole_id$ numeric)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT coalesce(bit_or(permission), 0) FROM doc_formz_permissions
   WHERE dockind_id = dockind_id$ AND docprop_id IS NOT DISTINCT FROM docprop_id$
     AND (doceventkind_id$ IS NULL OR doceventkind_id IS NULL
          OR doceventkind_id = doceventkind_id$)
     AND userrole_id = coalesce(userrole_id$, documents.get_role_id())
$$;

-- The same over all statuses.
CREATE OR REPLACE FUNCTION documents.docf_get_permissions(
    dockind_id$ numeric, docprop_id$ numeric, userrole_id$ numeric)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT documents.docf_get_permissions(dockind_id$, NULL, docprop_id$, userrole_id$)
$$;

-- 1 when those bits (in a status, or over all statuses) hold every bit of MASK$, else 0.
CREATE OR REPLACE FUNCTION documents.docf_check_permissions(
    mask$ numeric, dockind_id$ numeric, doceventkind_id$ numeric, docprop_id$ numeric,
    userrole_id$ numeric)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN documents.docf_get_permissions(dockind_id$, doceventkind_id$, docprop_id$,
                                                  userrole_id$)
                   & coalesce(mask$, 0)::integer = coalesce(mask$, 0)::integer
              THEN 1 ELSE 0 END
$$;

CREATE OR REPLACE FUNCTION documents.docf_check_permissions(
    mask$ numeric, dockind_id$ numeric, docprop_id$ numeric, userrole_id$ numeric)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT documents.docf_check_permissions(mask$, dockind_id$, NULL, docprop_id$, userrole_id$)
$$;

-- The permission rows of a role on a kind: DOCEVENTKIND_ID, DOCPROP_ID (NULL for the kind
-- itself), PERMISSION.
CREATE OR REPLACE FUNCTION documents.docf_get_permissions(
    dockind_id$ numeric, userrole_id$ numeric)
RETURNS refcursor LANGUAGE plpgsql AS $$
DECLARE
  c refcursor;
BEGIN
  OPEN c FOR
    SELECT doceventkind_id, docprop_id, permission FROM doc_formz_permissions
     WHERE dockind_id = dockind_id$ AND userrole_id = userrole_id$
     ORDER BY doceventkind_id, docprop_id NULLS FIRST;
  RETURN c;
END $$;

-- Sets the bits of a role on a kind or property in a status; answers the permission row's id.
CREATE OR REPLACE FUNCTION documents.docf_set_permissions(
    dockind_id$ numeric, doceventkind_id$ numeric,
    docprop_id$ numeric, userrole_id$ numeric, permission$ integer)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
  id integer;
BEGIN
  PERFORM documents.registered_user_id();
  UPDATE doc_formz_permissions SET permission = coalesce(permission$, 0)
   WHERE dockind_id = dockind_id$ AND doceventkind_id IS NOT DISTINCT FROM doceventkind_id$
     AND docprop_id IS NOT DISTINCT FROM docprop_id$ AND userrole_id = userrole_id$
  RETURNING docfpermission_id INTO id;
  IF id IS NULL THEN
    INSERT INTO doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id,
                                       permission)
    VALUES (dockind_id$, doceventkind_id$, docprop_id$, userrole_id$, coalesce(permission$, 0))
    RETURNING docfpermission_id INTO id;
  END IF;
  RETURN id;
END $$;

-- The roles that have permissions on a kind: USERROLE_ID, the low byte of the role's
-- permission on the kind itself over all statuses (0 when it holds only property rows), and
-- the role's name.
CREATE OR REPLACE FUNCTION documents.docf_get_perm_roles(dockind_id$ numeric)
RETURNS refcursor LANGUAGE plpgsql AS $$
DECLARE
  c refcursor;
BEGIN
  OPEN c FOR
    SELECT r.userrole_id, r.kind_permission & 255 AS kind_permission, v.value AS userrole_name
      FROM (SELECT userrole_id,
                   coalesce(bit_or(permission) FILTER (WHERE docprop_id IS NULL), 0)
                     AS kind_permission
              FROM doc_formz_permissions
             WHERE dockind_id = dockind_id$
             GROUP BY userrole_id) r
      LEFT JOIN vocabs v ON v.value_id = r.userrole_id
     ORDER BY r.userrole_id;
  RETURN c;
END $$;

CREATE OR REPLACE PROCEDURE documents.docf_delete_perm_for_role(
    dockind_id$ numeric, userrole_id$ numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  DELETE FROM doc_formz_trace WHERE docfpermission_id IN (
    SELECT docfpermission_id FROM doc_formz_permissions
     WHERE dockind_id = dockind_id$ AND userrole_id = userrole_id$);
  DELETE FROM doc_formz_permissions WHERE dockind_id = dockind_id$ AND userrole_id = userrole_id$;
END $$;
