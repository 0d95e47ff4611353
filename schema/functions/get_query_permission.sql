-- The permission bits of the registered user on a saved query (a documents_tree row named
-- '?'): the bits that the doc_permissions rows naming the user's role or the user allow, less
-- those any of them denies; 0 when none names them. Stands for the schema's function of the
-- same name, whose body the server does not depend on: the kernel only hands the number on.
-- PL/pgSQL: DOCUMENTS, which it calls, is loaded after the functions.
CREATE OR REPLACE FUNCTION get_query_permission(p_document_id integer) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT coalesce(bit_or(p.allow), 0) & ~coalesce(bit_or(p.deny), 0)
            FROM doc_permissions p
           WHERE p.document_id = p_document_id
             AND (p.userrole_id = documents.get_role_id()
                  OR p.ct_item_id = documents.get_user_id()));
END
$$;
