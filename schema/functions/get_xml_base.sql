-- The base texts of an installation for a new one: the properties of every document kind (as
-- PKG_XML_REPL.DOC_FETCH_PROPERTIES writes them), every vocabulary entry, and the resource
-- trees; each NULL when there is nothing to write. (An Oracle function with OUT parameters:
-- a procedure whose "return" carries its value.)
CREATE OR REPLACE PROCEDURE get_xml_base(
    INOUT clob_prop$ text, INOUT clob_voc$ text, INOUT clob_res$ text, OUT "return" numeric)
LANGUAGE plpgsql AS $$
DECLARE
  x xml;
BEGIN
  SELECT xmlagg(xmlelement(name "PROPERTY",
           xmlattributes(p.docprop_id AS "ID", p.dockind_id AS "DOCKIND_ID",
                         p.docprop_name AS "NAME", p.docprop_descr AS "DESCR",
                         p.docprop_kind AS "KIND", p.docprop_object AS "OBJECT"))
         ORDER BY p.dockind_id, p.show_order, p.docprop_id)
    INTO x FROM doc_kind_properties p;
  clob_prop$ := CASE WHEN x IS NOT NULL THEN xmlelement(name "DOCKINDS", x)::text END;
  SELECT xmlagg(xmlelement(name "VALUE",
           xmlattributes(vv.vocab_name AS "VOCAB", v.value_id AS "ID", v.code AS "CODE",
                         v.parent AS "PARENT", v.name AS "NAME"), v.value)
         ORDER BY vv.vocab_name, v.value_id)
    INTO x FROM vocab_vocabs vv JOIN vocabs v ON v.vocab_id = vv.vocab_id;
  clob_voc$ := CASE WHEN x IS NOT NULL THEN xmlelement(name "VOCABS", x)::text END;
  SELECT xmlagg(xmlelement(name "RESOURCE",
           xmlattributes(r.rs_id AS "ID", r.rs_parent AS "PARENT", r.name AS "NAME",
                         r.descr AS "DESCR"))
         ORDER BY r.rs_id)
    INTO x FROM resources r WHERE r.rs_id > 0;
  clob_res$ := CASE WHEN x IS NOT NULL THEN xmlelement(name "RESOURCES", x)::text END;
  "return" := 0;
END $$;
