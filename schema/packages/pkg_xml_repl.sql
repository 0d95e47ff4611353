-- PKG_XML_REPL: documents and document kinds as XML for another installation, written into
-- the text collections of the caller's parameter object in pieces of 2000 characters.
CREATE SCHEMA pkg_xml_repl;

CREATE OR REPLACE FUNCTION pkg_xml_repl.pieces$(x xml) RETURNS t_string_list
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(array_agg(substr(x::text, n * 2000 + 1, 2000) ORDER BY n), '{}')
    FROM generate_series(0, (length(x::text) - 1) / 2000) n
$$;

-- The documents ID$ and DOC_ID with their values (the first part of each, whole): of the
-- properties listed in PROP_ID (their ids as text), or of all when the list is empty.
CREATE OR REPLACE PROCEDURE pkg_xml_repl.doc_fetch(INOUT params t_doc_fetch)
LANGUAGE plpgsql AS $$
DECLARE
  x xml;
BEGIN
  SELECT xmlelement(name "DOCUMENTS", xmlagg(xmlelement(name "DOCUMENT",
           xmlattributes(dt.document_id AS "ID", dt.dockind_id AS "DOCKIND_ID",
                         dt.doc_descr AS "DESCR"),
           (SELECT xmlagg(xmlelement(name "VALUE",
                     xmlattributes((p.value).docprop_id AS "DOCPROP_ID",
                                   (p.value).plural AS "PLURAL"),
                     coalesce(p.clob, (p.value)."doc_prop_value#multi_0"))
                   ORDER BY (p.value).docprop_id, (p.value).plural)
              FROM pkg_values.values_of$(dt.document_id, NULL, 0) p
             WHERE coalesce(cardinality(params.prop_id), 0) = 0
                OR (p.value).docprop_id::text = ANY (params.prop_id)))
         ORDER BY dt.document_id))
    INTO x
    FROM documents_tree dt
   WHERE dt.document_id = params.id$ OR dt.document_id = ANY (params.doc_id);
  params.cc := pkg_xml_repl.pieces$(x);
END $$;

-- The properties of the kind DOC_VAL$ and of the kinds listed in OBJECT_LIST (ids as text)
-- into CC_P, and the vocabularies those properties point to (by name in DOCPROP_OBJECT) with
-- their entries into CC_V.
CREATE OR REPLACE PROCEDURE pkg_xml_repl.doc_fetch_properties(
    INOUT params t_doc_fetch_properties)
LANGUAGE plpgsql AS $$
DECLARE
  kinds text[] := coalesce(params.object_list, '{}') || params.doc_val$;
  x xml;
BEGIN
  SELECT xmlelement(name "DOCKINDS", xmlagg(xmlelement(name "PROPERTY",
           xmlattributes(p.docprop_id AS "ID", p.dockind_id AS "DOCKIND_ID",
                         p.docprop_name AS "NAME", p.docprop_descr AS "DESCR",
                         p.docprop_kind AS "KIND", p.docprop_object AS "OBJECT"))
         ORDER BY p.dockind_id, p.show_order, p.docprop_id))
    INTO x
    FROM doc_kind_properties p WHERE p.dockind_id::text = ANY (kinds);
  params.cc_p := pkg_xml_repl.pieces$(x);
  SELECT xmlelement(name "VOCABS", xmlagg(xmlelement(name "VALUE",
           xmlattributes(vv.vocab_name AS "VOCAB", v.value_id AS "ID", v.code AS "CODE",
                         v.parent AS "PARENT", v.name AS "NAME"), v.value)
         ORDER BY vv.vocab_name, v.value_id))
    INTO x
    FROM vocab_vocabs vv JOIN vocabs v ON v.vocab_id = vv.vocab_id
   WHERE upper(vv.vocab_name) IN (SELECT upper(p.docprop_object) FROM doc_kind_properties p
                                   WHERE p.dockind_id::text = ANY (kinds));
  params.cc_v := pkg_xml_repl.pieces$(x);
END $$;
