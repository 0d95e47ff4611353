-- Whether a back reference stands in the way of putting documents of the child kind under
-- documents of the parent kind: false when they may be linked. Stands for the check of the
-- kinds' single-valued mandatory back references, which come with the document kinds'
-- properties; until then no reference stands in the way.
CREATE OR REPLACE FUNCTION is_docf_ref_avail(p_dockind_parent integer, p_dockind_child integer)
RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT false
$$;
