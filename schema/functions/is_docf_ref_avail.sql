-- Whether a back reference stands in the way of putting documents of the child kind under
-- documents of the parent kind: false when they may be linked. A child kind whose single-valued
-- (docprop_multi 0 or unset) mandatory (docprop_notnull 1) back reference (kind 12) names
-- another kind than the parent can only live under documents of that kind.
CREATE OR REPLACE FUNCTION is_docf_ref_avail(p_dockind_parent integer, p_dockind_child integer)
RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN EXISTS (
    SELECT 1 FROM doc_kind_properties p
     WHERE p.dockind_id = p_dockind_child AND p.docprop_kind = 12
       AND coalesce(p.docprop_multi, 0) = 0 AND p.docprop_notnull = 1
       AND trim(coalesce(p.docprop_object, '')) IS DISTINCT FROM p_dockind_parent::text);
END
$$;
