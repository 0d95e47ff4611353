-- RESOURCES_PKG: resources described by their system names (descr).
CREATE SCHEMA resources_pkg;

-- Applies a changed resource name: the properties that describe the resource (those whose
-- docprop_descr is its system name) take its current name. ERRM stays NULL on success and
-- names the resource when there is none of that system name.
CREATE OR REPLACE PROCEDURE resources_pkg.change_name_params(rs_descr$ text, OUT errm text)
LANGUAGE plpgsql AS $$
DECLARE
  rs_name text;
BEGIN
  SELECT name INTO rs_name FROM resources WHERE descr = rs_descr$ ORDER BY rs_id LIMIT 1;
  IF NOT FOUND THEN
    errm := 'Ресурс ' || coalesce(rs_descr$, '') || ' не найден';
    RETURN;
  END IF;
  UPDATE doc_kind_properties SET docprop_name = rs_name WHERE docprop_descr = rs_descr$;
END $$;

-- The property list of a resource (by id, or by system name when RS_ID$ is NULL): the
-- properties of the kind that the resource's property points to, in the layout of the
-- kernel's property list: 0 DOCPROP_ID, 1 RS_ID, 2 DOC_MU_NAME, 3 DOC_FORMAT, 4 DOCPROP_DESCR,
-- 5 DOCPROP_NAME, 6 DOCPROP_KIND, 7 DOCPROP_VISIBLE, 8 DOCPROP_NOTNULL, 9 DOCPROP_UNIQUE,
-- 10 DOCPROP_OBJECT, 11 DOCPROP_REPEAT, 12 DOCPROP_MULTI, 13 DOCPROP_SQL, 14 SHOW_ORDER,
-- 15 DOCPROP_DISPLAY_ORDER, 16 DOCPROP_DISPLAY_COMMENT, 17 DOCPROP_PERMISSION,
-- 18 DOCPROP_FPATH, 19 DOCPROP_SCRIPT, 20 DOCPROP_VLEVEL, 21 RS_NAME, 22 DOCKIND_ID,
-- 23 RS_DESCR.
CREATE OR REPLACE FUNCTION resources_pkg.docf_resources(rs_id$ numeric, rs_descr$ text)
RETURNS refcursor LANGUAGE plpgsql AS $$
DECLARE
  c refcursor;
BEGIN
  OPEN c FOR
    WITH rs AS (
      SELECT rs_id, name, descr FROM resources
       WHERE rs_id = rs_id$ OR (rs_id$ IS NULL AND descr = rs_descr$))
    SELECT p.docprop_id, rs.rs_id, NULL::text AS doc_mu_name, 0 AS doc_format,
           p.docprop_descr, p.docprop_name, p.docprop_kind, 1 AS docprop_visible,
           0 AS docprop_notnull, 0 AS docprop_unique, p.docprop_object, 0 AS docprop_repeat,
           0 AS docprop_multi, NULL::text AS docprop_sql, p.show_order,
           -1 AS docprop_display_order, NULL::text AS docprop_display_comment,
           documents.docf_get_permissions(p.dockind_id, p.docprop_id, NULL) AS docprop_permission,
           NULL::text AS docprop_fpath, p.docprop_script, 0 AS docprop_vlevel,
           rs.name AS rs_name, p.dockind_id, rs.descr AS rs_descr
      FROM rs
      JOIN doc_kind_properties rp ON rp.docprop_descr = rs.descr
      JOIN doc_kind_properties p ON p.dockind_id::text = rp.docprop_object
     ORDER BY p.show_order, p.docprop_id;
  RETURN c;
END $$;
