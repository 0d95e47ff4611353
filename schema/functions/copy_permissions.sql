-- Copies of permissions from one property, status or role to another. Each makes the target's
-- permissions the source's: the target's own rows are deleted first, then the source's rows
-- are copied with the target in place of the source. Nothing is committed.

-- Kind permissions (doc_formz_permissions) of a property: every row of the source property
-- (each status and role) is copied to the target property, under the target's own kind.
-- ORA-20016 when the target is no property.
CREATE OR REPLACE PROCEDURE copy_permissions_by_prop(source_prop_id numeric, target_prop_id numeric)
LANGUAGE plpgsql AS $$
DECLARE
  target_kind integer;
BEGIN
  SELECT dockind_id INTO target_kind FROM doc_kind_properties WHERE docprop_id = target_prop_id;
  IF target_kind IS NULL THEN
    RAISE EXCEPTION 'ORA-20016: property % does not exist', coalesce(target_prop_id::text, 'NULL');
  END IF;
  DELETE FROM doc_formz_permissions WHERE docprop_id = target_prop_id;
  INSERT INTO doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id, permission)
  SELECT target_kind, doceventkind_id, target_prop_id, userrole_id, permission
    FROM doc_formz_permissions WHERE docprop_id = source_prop_id;
END $$;

-- Kind permissions (doc_formz_permissions) in a status: every row of the source status (each
-- kind, property and role) is copied to the target status.
CREATE OR REPLACE PROCEDURE copy_permissions_by_status(source_stat_id numeric, target_stat_id numeric)
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM doc_formz_permissions WHERE doceventkind_id = target_stat_id;
  INSERT INTO doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id, permission)
  SELECT dockind_id, target_stat_id, docprop_id, userrole_id, permission
    FROM doc_formz_permissions WHERE doceventkind_id = source_stat_id;
END $$;

-- ORA-20015 for the first of the roles that is no entry of 'Contact_Role' (NULL included).
CREATE OR REPLACE FUNCTION require_contact_roles$(VARIADIC role_ids numeric[])
RETURNS void LANGUAGE plpgsql STABLE AS $$
DECLARE
  role_id numeric;
BEGIN
  FOREACH role_id IN ARRAY role_ids LOOP
    IF NOT EXISTS (SELECT 1 FROM vocabs v JOIN vocab_vocabs vv ON vv.vocab_id = v.vocab_id
                    WHERE upper(vv.vocab_name) = 'CONTACT_ROLE' AND v.value_id = role_id) THEN
      RAISE EXCEPTION 'ORA-20015: role % does not exist', coalesce(role_id::text, 'NULL');
    END IF;
  END LOOP;
END $$;

-- A role's permission modifiers on all folders and documents (doc_permissions): every row of
-- the source role is copied to the target role. ORA-20015 when either is no entry of
-- 'Contact_Role'.
CREATE OR REPLACE PROCEDURE copy_role_permissions(source_role_id numeric, target_role_id numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM require_contact_roles$(source_role_id, target_role_id);
  DELETE FROM doc_permissions WHERE userrole_id = target_role_id AND ct_item_id IS NULL;
  INSERT INTO doc_permissions (document_id, docfolder_id, ct_item_id, userrole_id, allow, deny,
                               perm_type, effective)
  SELECT document_id, docfolder_id, NULL, target_role_id, allow, deny, perm_type, effective
    FROM doc_permissions WHERE userrole_id = source_role_id AND ct_item_id IS NULL;
END $$;

-- A role's permissions on one document kind (doc_formz_permissions of that kind, every status
-- and property) with the status transfers of its rows (doc_formz_trace): the target role's rows
-- of the kind and their transfers are deleted, then every row of the source role is copied to
-- the target role with its transfers. ORA-20015 when either is no entry of 'Contact_Role'.
CREATE OR REPLACE PROCEDURE copy_permissions(source_role_id numeric, target_role_id numeric,
                                             dockind_id$ numeric)
LANGUAGE plpgsql AS $$
DECLARE
  source_row record;
  copied integer;
BEGIN
  PERFORM require_contact_roles$(source_role_id, target_role_id);
  IF source_role_id = target_role_id THEN
    RETURN;  -- a role copied onto itself keeps what it has
  END IF;
  DELETE FROM doc_formz_trace WHERE docfpermission_id IN (
    SELECT docfpermission_id FROM doc_formz_permissions
     WHERE dockind_id = dockind_id$ AND userrole_id = target_role_id);
  DELETE FROM doc_formz_permissions
   WHERE dockind_id = dockind_id$ AND userrole_id = target_role_id;
  FOR source_row IN
    SELECT * FROM doc_formz_permissions
     WHERE dockind_id = dockind_id$ AND userrole_id = source_role_id
     ORDER BY docfpermission_id
  LOOP
    INSERT INTO doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id,
                                       permission)
    VALUES (source_row.dockind_id, source_row.doceventkind_id, source_row.docprop_id,
            target_role_id, source_row.permission)
    RETURNING docfpermission_id INTO copied;
    INSERT INTO doc_formz_trace (docfpermission_id, doceventkind_id, dockind_id, canuser)
    SELECT copied, t.doceventkind_id, t.dockind_id, t.canuser
      FROM doc_formz_trace t WHERE t.docfpermission_id = source_row.docfpermission_id;
  END LOOP;
END $$;
