-- DOCUMENTS: what the kernel's report folder lists ask of a folder or a document.

-- The number of subfolders of a folder (0 for a leaf or an unknown folder).
CREATE OR REPLACE FUNCTION documents.get_child_count(docfolder_id$ numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT count(*)::numeric FROM doc_folders_forest WHERE parent = docfolder_id$
$$;

-- 1 when the registered user holds every bit of PERMISSION$ on a folder (DOCOBJECT_TYPE$ 0)
-- or a document (any other type), as a contact or through the contact's role; else 0.
-- ORA-20007 on a session that has not registered.
-- 1 when the bits of a contact (CONTACT_BITS) and of its role (ROLE_BITS, NULL for none)
-- together hold every bit of PERMISSION$, else 0.
CREATE OR REPLACE FUNCTION documents.user_holds$(
    permission$ numeric, contact_bits numeric, role_bits numeric)
RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN (contact_bits::integer | coalesce(role_bits, 0)::integer)
                   & permission$::integer = permission$::integer
              THEN 1 ELSE 0 END
$$;

CREATE OR REPLACE FUNCTION documents.user_can_it(
    permission$ numeric, docobject_type$ numeric, docobject_id$ numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT documents.user_holds$(permission$,
           documents.get_effective_permissions(1, documents.get_user_id(),
             docobject_type$::integer, docobject_id$, 0, false),
           documents.get_effective_permissions(0, documents.get_role_id(),
             docobject_type$::integer, docobject_id$, 0, false))
$$;

-- What a level of the documents object's tree of users and folders shows below a folder that
-- is the top folder of CONTACT$ (any contact, or NULL for none): its subfolders and the
-- contacts-tree items right below the contact whose own top folder the registered user may
-- see (DOCUMENTS.USER_CAN_IT bit 1). ORA-20007 on a session that has not registered, when
-- such an item exists.
CREATE OR REPLACE FUNCTION documents.get_child_count(docfolder_id$ numeric, contact$ numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT documents.get_child_count(docfolder_id$)
       + (SELECT count(*) FROM clients_tree c
            JOIN doc_folders_forest f ON f.usercode = c.ct_item_id AND f.parent = 0
           WHERE c.parent = contact$ AND documents.user_can_it(1, 0, f.docfolder_id) = 1)
$$;
