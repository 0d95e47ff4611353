-- DOCUMENTS: a document's description as lists show it.
CREATE OR REPLACE FUNCTION documents.get_doc_descr(document_id$ numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT doc_descr FROM documents_tree WHERE document_id = documents.integer_id$(document_id$)
$$;

-- The display value of a property of a document as it stood at XDATE: the first parts of
-- its values kept until then, the newest of each plural, joined by "; " in plural order.
CREATE OR REPLACE FUNCTION documents.docf_get_display_value_hist(
    document_id$ numeric, docprop_id$ numeric, xdate$ timestamp)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT string_agg(v, '; ' ORDER BY plural)
    FROM (SELECT DISTINCT ON (h.plural) h.plural,
                 CASE WHEN h.action = 1 THEN coalesce(h.doc_prop_clob, h.doc_prop_value) END AS v
            FROM doc_properties_ext h
           WHERE h.document_id = document_id$ AND h.docprop_id = docprop_id$
             AND h.multi = 0 AND h.repeat = 0 AND h.xdate <= xdate$
           ORDER BY h.plural, h.xseq DESC) kept
$$;

-- The display value of a reference property of a document as it stood at XDATE: the
-- descriptions of the targets it held then, joined by "; ".
CREATE OR REPLACE FUNCTION documents.docf_get_display_ref_hist(
    document_id$ numeric, docprop_id$ numeric, xdate$ timestamp)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT string_agg(documents.get_doc_descr(doctarget_id), '; ' ORDER BY doctarget_id)
    FROM (SELECT h.doctarget_id, sum(h.action) AS held
            FROM doc_references_ext h
           WHERE h.docsource_id = document_id$ AND h.docpropsource_id = docprop_id$
             AND h.xdate <= xdate$
           GROUP BY h.doctarget_id) t
   WHERE held > 0
$$;
