-- PKG_VALUES: values and references of formalized documents, read and written as
-- collections. Values of the saved document have repeat 0 unless the caller names another.
-- Oracle functions with OUT parameters are procedures here whose last parameter,
-- "return", carries the function's value; they answer 0 on success.
-- CHECK_PERMISSIONS asks the package to check the user's rights on each document; here the
-- user needs the read (1) or write (2) bit on the document's kind.
CREATE SCHEMA IF NOT EXISTS pkg_values;

CREATE OR REPLACE FUNCTION pkg_values.check_kind$(document_id$ numeric, mask integer)
RETURNS void LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM documents_tree dt WHERE dt.document_id = document_id$
                    AND documents.docf_get_permissions(dt.dockind_id, NULL, NULL) & mask <> 0) THEN
    RAISE EXCEPTION 'ORA-20030: no permission on document %', document_id$;
  END IF;
END $$;

-- The values of a document in the object type's shape: one element per property and plural
-- of the value set REPEAT$, its three parts gathered from their rows (doc_properties keeps a
-- row per part), in property and plural order, with the whole text of a long first part.
-- DOCPROP_ID$ NULL takes every property.
CREATE OR REPLACE FUNCTION pkg_values.values_of$(
    document_id$ numeric, docprop_id$ numeric[], repeat$ integer)
RETURNS TABLE (value t_docf_prop_value, clob text) LANGUAGE sql STABLE AS $$
  SELECT ROW(p.document_id, p.docprop_id, p.plural,
             max(p.doc_prop_value) FILTER (WHERE p.multi = 0),
             max(p.doc_prop_value) FILTER (WHERE p.multi = 1),
             max(p.doc_prop_value) FILTER (WHERE p.multi = 2))::t_docf_prop_value,
         max(p.doc_prop_clob) FILTER (WHERE p.multi = 0)
    FROM doc_properties p
   WHERE p.document_id = document_id$ AND p.repeat = repeat$
     AND (docprop_id$ IS NULL OR p.docprop_id = ANY (docprop_id$))
   GROUP BY p.document_id, p.docprop_id, p.plural
   ORDER BY p.docprop_id, p.plural
$$;

-- Stores one value of the object type as rows of the value set REPEAT$: its first part
-- always (so that a value whose three parts are NULL keeps its plural), the other two when
-- they are set; CLOB is the whole text of a long first part. Empty texts are NULL, as in
-- Oracle.
CREATE OR REPLACE FUNCTION pkg_values.store_value$(
    v t_docf_prop_value, repeat$ integer, clob text)
RETURNS void LANGUAGE sql AS $$
  INSERT INTO doc_properties (document_id, docprop_id, repeat, plural, multi, doc_prop_value,
                              doc_prop_clob)
  SELECT (v).document_id, (v).docprop_id, repeat$, coalesce((v).plural, 0), m.multi,
         nullif(m.part, ''), CASE WHEN m.multi = 0 THEN nullif(clob, '') END
    FROM (VALUES (0, (v)."doc_prop_value#multi_0"), (1, (v)."doc_prop_value#multi_1"),
                 (2, (v)."doc_prop_value#multi_2")) m (multi, part)
   WHERE m.multi = 0 OR coalesce(m.part, '') <> ''
$$;

-- The values of the listed properties of a document, one element per value in property and
-- plural order; a value with a long first part also comes in DOCF_VAR$ as pieces of 4000.
CREATE OR REPLACE PROCEDURE pkg_values.docf_get_values_clob(
    document_id$ numeric, docprop_id$ t_number_list,
    INOUT docf_var$ t_docf_prop_var_list, check_permissions boolean,
    OUT "return" t_docf_prop_values)
LANGUAGE plpgsql AS $$
BEGIN
  IF check_permissions THEN PERFORM pkg_values.check_kind$(document_id$::numeric, 1); END IF;
  SELECT coalesce(array_agg(p.value), '{}') INTO "return"
    FROM pkg_values.values_of$(document_id$, coalesce(docprop_id$, '{}'), 0) p;
  SELECT coalesce(array_agg(ROW((p.value).document_id, (p.value).docprop_id, (p.value).plural,
                                n + 1, substr(p.clob, n * 4000 + 1, 4000))::t_docf_prop_var
                            ORDER BY (p.value).docprop_id, (p.value).plural, n), '{}')
    INTO docf_var$
    FROM pkg_values.values_of$(document_id$, coalesce(docprop_id$, '{}'), 0) p,
         generate_series(0, (length(p.clob) - 1) / 4000) n
   WHERE p.clob IS NOT NULL;
END $$;

-- The references of the listed properties of a document, newest first, from the
-- FIRST_ELEMENT-th (counted from 1) for INTERVAL_ELEMENT of them; COUNT_OUTPUT gets how many
-- there are in all.
CREATE OR REPLACE PROCEDURE pkg_values.docf_get_refs(
    document_id$ numeric, docprop_id$ t_number_list, INOUT count_output numeric,
    first_element numeric, interval_element numeric,
    check_permissions boolean, OUT "return" t_docf_ref_queries)
LANGUAGE plpgsql AS $$
BEGIN
  IF check_permissions THEN PERFORM pkg_values.check_kind$(document_id$::numeric, 1); END IF;
  SELECT count(*) INTO count_output FROM doc_references r
   WHERE r.docsource_id = document_id$ AND r.docpropsource_id = ANY (docprop_id$);
  SELECT coalesce(array_agg(ROW(w.docpropsource_id, w.doctarget_id, w.doc_descr,
                                w.kind_name)::t_docf_ref_query ORDER BY w.n), '{}')
    INTO "return"
    FROM (SELECT r.docpropsource_id, r.doctarget_id, dt.doc_descr, k.value AS kind_name,
                 row_number() OVER (ORDER BY r.docref_id DESC) AS n
            FROM doc_references r
            LEFT JOIN documents_tree dt ON dt.document_id = r.doctarget_id
            LEFT JOIN vocabs k ON k.value_id = dt.dockind_id
           WHERE r.docsource_id = document_id$ AND r.docpropsource_id = ANY (docprop_id$)) w
   WHERE w.n >= coalesce(first_element, 1)
     AND (interval_element IS NULL OR w.n < coalesce(first_element, 1) + interval_element);
END $$;

-- The values shown for a property seen through references: PLEVEL$ 0 is the document's own
-- value; each further level follows the document's first reference of that property. Past the
-- end of the references there is no value. References that go round in a loop reach no
-- document at a deeper level that a shallower one did not: a level past the number of the
-- property's references is refused there (ORA-20031) instead of walked round the loop, which
-- a level of 2^31 kept a backend busy for hours. The loop is told by Brent's method: the
-- document at each power of two is kept and met again.
CREATE OR REPLACE FUNCTION pkg_values.docf_get_view_field(
    document_id$ numeric, docprop_id$ numeric, plevel$ numeric)
RETURNS t_docf_prop_values LANGUAGE plpgsql STABLE AS $$
DECLARE
  doc integer := document_id$;
  levels bigint := greatest(coalesce(plevel$, 0), 0);
  kept integer := document_id$;
  next_kept bigint := 1;
  looped boolean := false;
  result t_docf_prop_values;
BEGIN
  FOR i IN 1..levels LOOP
    SELECT min(doctarget_id) INTO doc FROM doc_references
     WHERE docsource_id = doc AND docpropsource_id = docprop_id$;
    EXIT WHEN doc IS NULL;
    IF NOT looped AND doc = kept THEN
      looped := true;
      IF levels > (SELECT count(*) FROM doc_references WHERE docpropsource_id = docprop_id$) THEN
        RAISE EXCEPTION 'ORA-20031: level % is past the references of property %',
          levels, docprop_id$;
      END IF;
    ELSIF i = next_kept THEN
      kept := doc;
      next_kept := next_kept * 2;
    END IF;
  END LOOP;
  SELECT coalesce(array_agg(p.value), '{}') INTO result
    FROM pkg_values.values_of$(doc, ARRAY[docprop_id$], 0) p;
  RETURN result;
END $$;

-- Writes the values, long-value pieces and references of documents into the value set
-- REPEAT$: each property named in the values is replaced whole; a value whose pieces are
-- given gets their text as its long part. A reference of action 1 is added, one of action -1
-- removed; other actions change nothing. Returns the ids of the documents written.
CREATE OR REPLACE FUNCTION pkg_values.write_values$(
    vals t_docf_prop_values, refs t_docf_ref_value_list, clobs t_docf_prop_var_list,
    repeat$ integer, check_permissions boolean)
RETURNS integer[] LANGUAGE plpgsql AS $$
DECLARE
  docs integer[];
  v t_docf_prop_value;
  r t_docf_ref_value;
BEGIN
  SELECT array_agg(DISTINCT d) INTO docs FROM (
    SELECT (x).document_id::integer AS d FROM unnest(vals) x
    UNION SELECT (x).docsource_id$::integer FROM unnest(refs) x) s WHERE d IS NOT NULL;
  IF check_permissions THEN
    PERFORM pkg_values.check_kind$(d, 2) FROM unnest(docs) d;
  END IF;
  DELETE FROM doc_properties p USING (SELECT DISTINCT x.document_id, x.docprop_id
                                         FROM unnest(vals) x) x
   WHERE p.document_id = x.document_id AND p.docprop_id = x.docprop_id AND p.repeat = repeat$;
  FOREACH v IN ARRAY coalesce(vals, '{}') LOOP
    PERFORM pkg_values.store_value$(v, repeat$,
        (SELECT string_agg(c.doc_prop_clob, '' ORDER BY c.order_num) FROM unnest(clobs) c
          WHERE c.document_id = v.document_id AND c.docprop_id = v.docprop_id
            AND c.plural IS NOT DISTINCT FROM v.plural));
  END LOOP;
  FOREACH r IN ARRAY coalesce(refs, '{}') LOOP
    IF r.action = 1 THEN
      INSERT INTO doc_references (docsource_id, docpropsource_id, doctarget_id, repeat)
      SELECT r.docsource_id$, r.docpropsource_id$, r.doctarget_id$, repeat$
       WHERE NOT EXISTS (SELECT 1 FROM doc_references e WHERE e.docsource_id = r.docsource_id$
                            AND e.docpropsource_id = r.docpropsource_id$
                            AND e.doctarget_id = r.doctarget_id$ AND e.repeat = repeat$);
    ELSIF r.action = -1 THEN
      DELETE FROM doc_references WHERE docsource_id = r.docsource_id$
         AND docpropsource_id = r.docpropsource_id$ AND doctarget_id = r.doctarget_id$
         AND repeat = repeat$;
    END IF;
  END LOOP;
  RETURN coalesce(docs, '{}');
END $$;

-- The first of DOCUMENT_IDS that is no document: the saves refuse through ERR_MSG then,
-- writing nothing.
CREATE OR REPLACE FUNCTION pkg_values.missing_document$(document_ids numeric[])
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT min(d) FROM unnest(document_ids) d
   WHERE d IS NOT NULL AND NOT EXISTS (SELECT 1 FROM documents_tree t WHERE t.document_id = d)
$$;

-- IDENTIFY asks the package to give new documents their display names; names are composed
-- when read here, so there is nothing to store.
CREATE OR REPLACE PROCEDURE pkg_values.ins_val_clob(
    docf_values t_docf_prop_values, docf_refs t_docf_ref_value_list,
    docf_clob t_docf_prop_var_list, INOUT dlist t_number_list, OUT err_msg text,
    repeat$ numeric, check_permissions boolean, identify boolean,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
DECLARE
  missing numeric := pkg_values.missing_document$(
      ARRAY(SELECT (x).document_id FROM unnest(docf_values) x
            UNION ALL SELECT (x).docsource_id$ FROM unnest(docf_refs) x));
BEGIN
  PERFORM documents.registered_user_id();
  IF missing IS NOT NULL THEN
    err_msg := 'ORA-20001: Документ ' || missing || ' не найден';
    "return" := -1;
    RETURN;
  END IF;
  dlist := pkg_values.write_values$(docf_values, docf_refs, docf_clob,
                                    coalesce(repeat$, 0)::integer, check_permissions);
  "return" := 0;
END $$;

-- Writes the nested documents of source documents: each one's values as INS_VAL_CLOB does,
-- and the reference from the source document's property to it; DLIST gets the nested
-- documents' ids. STACK_FUNCTION asks for the
-- calculation functions to run, which have nothing to do here.
CREATE OR REPLACE PROCEDURE pkg_values.ins_val_list(
    docf_val_list t_docf_nested_val_list, INOUT dlist t_number_list, OUT err_msg text,
    repeat$ numeric, check_permissions boolean, stack_function boolean,
    identify boolean, OUT "return" numeric)
LANGUAGE plpgsql AS $$
DECLARE
  n t_docf_nested_val;
  d t_docf_val;
  docs integer[] := '{}';
  missing numeric := pkg_values.missing_document$(
      ARRAY(SELECT nv.docsource_id$ FROM unnest(docf_val_list) nv
            UNION ALL SELECT dv.document_id$ FROM unnest(docf_val_list) nv,
                                                unnest(nv.docf_list$) dv));
BEGIN
  PERFORM documents.registered_user_id();
  IF missing IS NOT NULL THEN
    err_msg := 'ORA-20001: Документ ' || missing || ' не найден';
    "return" := -1;
    RETURN;
  END IF;
  FOREACH n IN ARRAY coalesce(docf_val_list, '{}') LOOP
    FOREACH d IN ARRAY coalesce(n.docf_list$, '{}') LOOP
      PERFORM pkg_values.write_values$(
          d.val_list$, coalesce(d.ref_list$, '{}') || ARRAY[ROW(n.docsource_id$,
              n.docpropsource_id$, d.document_id$, 1)::t_docf_ref_value],
          d.clob_list$, coalesce(repeat$, 0)::integer, check_permissions);
      docs := docs || d.document_id$::integer;
    END LOOP;
  END LOOP;
  SELECT coalesce(array_agg(DISTINCT x ORDER BY x), '{}') INTO dlist
    FROM unnest(docs) x WHERE x IS NOT NULL;
  "return" := 0;
END $$;

-- Deletes the listed documents with their values and references.
CREATE OR REPLACE PROCEDURE pkg_values.del_doc_list(
    doc_list t_number_list, OUT err_msg text, check_permissions boolean,
    stack_function boolean, OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  IF check_permissions THEN
    PERFORM pkg_values.check_kind$(d, 2) FROM unnest(doc_list) d;
  END IF;
  DELETE FROM doc_properties WHERE document_id = ANY (doc_list);
  DELETE FROM doc_references WHERE docsource_id = ANY (doc_list) OR doctarget_id = ANY (doc_list);
  DELETE FROM doc_events WHERE document_id = ANY (doc_list);
  DELETE FROM documents_tree WHERE document_id = ANY (doc_list);
  "return" := 0;
END $$;
