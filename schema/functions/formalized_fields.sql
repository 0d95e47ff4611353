-- Reading a formalized document's fields by the system name (docprop_descr) of their
-- property within the document's kind, as the kernel's folder lists do. Each reads the
-- document's own value set (repeat 0) and the value itself (multi 0); a long value is read
-- from its whole text. NULL (or no row) when the document, the property or the value is
-- missing. The bodies read the tables alone, so the file loads before the packages.

-- A vocabulary's id by name, in any case: get_vocab_id under the name the statements that
-- run once per row use.
CREATE OR REPLACE FUNCTION get_vocab_id_cache(p_vocab_name text) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT vocab_id FROM vocab_vocabs WHERE upper(vocab_name) = upper(p_vocab_name)
$$;

-- The kind of a document.
CREATE OR REPLACE FUNCTION get_dockind_by_doc_id(p_document_id integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT dockind_id FROM documents_tree WHERE document_id = p_document_id
$$;

-- Every value (plural 0, 1, ...) of a field, in plural order.
CREATE OR REPLACE FUNCTION get_field_values$(p_document_id integer, p_sysname text)
RETURNS SETOF text LANGUAGE sql STABLE AS $$
  SELECT coalesce(v.doc_prop_clob, v.doc_prop_value)
    FROM documents_tree d
    JOIN doc_kind_properties p ON p.dockind_id = d.dockind_id
                              AND upper(p.docprop_descr) = upper(p_sysname)
    JOIN doc_properties v ON v.document_id = d.document_id AND v.docprop_id = p.docprop_id
   WHERE d.document_id = p_document_id AND v.repeat = 0 AND v.multi = 0
   ORDER BY v.plural
$$;

-- A value's text as a whole number; NULL when it is not one.
CREATE OR REPLACE FUNCTION field_as_number$(p_text text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_text ~ '^\s*[-+]?[0-9]{1,18}\s*$' THEN trim(p_text)::numeric END
$$;

-- The field's first value (plural 0).
CREATE OR REPLACE FUNCTION get_simple_field(p_document_id integer, p_sysname text)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT get_field_values$(p_document_id, p_sysname) LIMIT 1
$$;

-- The field's first value as a whole number, when the document is of the kind whose system
-- name (its Doc_Kind entry's value) is p_kind; NULL otherwise.
CREATE OR REPLACE FUNCTION get_simple_field_as_number(p_document_id integer, p_sysname text,
                                                      p_kind text)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT field_as_number$(get_simple_field(d.document_id, p_sysname))
    FROM documents_tree d
   WHERE d.document_id = p_document_id
     AND d.dockind_id IN (SELECT k.value_id FROM vocabs k
                           WHERE k.vocab_id = get_vocab_id_cache('Doc_Kind') AND k.value = p_kind)
$$;

-- The name of the vocabulary entry a vocabulary field holds (its value id): the entry is
-- looked for in the vocabulary that the property names in docprop_object.
CREATE OR REPLACE FUNCTION get_vocab_field(p_document_id integer, p_sysname text)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT e.name
    FROM documents_tree d
    JOIN doc_kind_properties p ON p.dockind_id = d.dockind_id
                              AND upper(p.docprop_descr) = upper(p_sysname)
    JOIN vocab_vocabs vv ON upper(vv.vocab_name) = upper(p.docprop_object)
    JOIN vocabs e ON e.vocab_id = vv.vocab_id
                 AND e.value_id = field_as_number$(get_simple_field(p_document_id, p_sysname))
   WHERE d.document_id = p_document_id
   LIMIT 1
$$;

-- The values of a multi-valued field that are whole numbers (an access list of contact ids),
-- one row each; the others are left out.
CREATE OR REPLACE FUNCTION get_plural_field_as_number(p_document_id integer, p_sysname text)
RETURNS SETOF numeric LANGUAGE sql STABLE AS $$
  SELECT n FROM (SELECT field_as_number$(t) AS n
                   FROM get_field_values$(p_document_id, p_sysname) t) v
   WHERE n IS NOT NULL
$$;
