-- DOCUMENTS: display values of documents and the per-kind views the browser sorts through.

-- The display value of a property of a document: for a reference or back reference the
-- descriptions of its targets, otherwise the first parts of its values of repeat 0 (the whole
-- long text where there is one), joined by "; " in plural order. NULL when there is none.
-- Lists call it once per document and property: the ids are looked up as integers so that
-- each call is an index lookup; in PL/pgSQL, as the same query measured a third cheaper per
-- call there than as a SQL function.
CREATE OR REPLACE FUNCTION documents.docf_get_display_value(
    document_id$ numeric, docprop_id$ numeric)
RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  document integer := documents.integer_id$(document_id$);
  property integer := documents.integer_id$(docprop_id$);
  shown text;
BEGIN
  SELECT CASE WHEN p.docprop_kind IN (9, 12) THEN
           (SELECT string_agg(documents.get_doc_descr(r.doctarget_id), '; '
                              ORDER BY r.doctarget_id)
              FROM doc_references r
             WHERE r.docsource_id = document AND r.docpropsource_id = property)
         ELSE
           (SELECT string_agg(coalesce(v.doc_prop_clob, v.doc_prop_value), '; '
                              ORDER BY v.plural)
              FROM doc_properties v
             WHERE v.document_id = document AND v.docprop_id = property
               AND v.multi = 0 AND v.repeat = 0)
         END
    INTO shown
    FROM doc_kind_properties p WHERE p.docprop_id = property;
  RETURN shown;
END
$$;

-- Makes the view "v_docf_" + kind anew: document_id of the kind's documents and one text
-- column "p_" + property id per property of the kind, its display value. The kind design
-- calls it after each change of the kind's properties; names are built from integers only,
-- and the kind is one (a fraction, which once named another kind's view while matching none
-- of its properties, is no argument it takes). A kind below 0 has no view. The owner makes it
-- (the server's role may create nothing), and its default privileges give the server's role
-- the view to read. Who calls it decides nothing: the view shows what the kind's rows hold.
-- Its DROP holds the view's exclusive lock, which stops every read of it, until the caller's
-- transaction ends: so it runs on the server's guard sessions alone, each call committed at
-- once (rights/030_owner_only.sql, 040_guard_role.sql), never inside a client's transaction,
-- and a view that has the kind's columns already is left as it is (a property's other changes
-- take no lock).
CREATE OR REPLACE FUNCTION documents.docf_make_kind_view(dockind_id$ integer)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  columns text;
  wanted text;
  present text;
BEGIN
  IF dockind_id$ IS NULL OR dockind_id$ < 0 THEN
    RETURN;  -- no such name; a kind is never below 0
  END IF;
  SELECT string_agg(format(', documents.docf_get_display_value(d.document_id, %s) AS p_%s',
                           p.docprop_id, p.docprop_id), '' ORDER BY p.docprop_id),
         'document_id' || coalesce(string_agg(',p_' || p.docprop_id, '' ORDER BY p.docprop_id), '')
    INTO columns, wanted
    FROM public.doc_kind_properties p WHERE p.dockind_id = dockind_id$ AND p.docprop_id > 0;
  SELECT string_agg(a.attname, ',' ORDER BY a.attnum) INTO present
    FROM pg_attribute a
   WHERE a.attrelid = to_regclass(format('public.v_docf_%s', dockind_id$)) AND a.attnum > 0 AND NOT a.attisdropped;
  IF present = wanted THEN
    RETURN;
  END IF;
  EXECUTE format('DROP VIEW IF EXISTS public.v_docf_%s', dockind_id$);
  EXECUTE format('CREATE VIEW public.v_docf_%s AS SELECT d.document_id%s FROM public.documents_tree d'
                 ' WHERE d.dockind_id = %s', dockind_id$, coalesce(columns, ''), dockind_id$);
END
$$;
