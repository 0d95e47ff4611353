-- The id of the property with system name p_sysname of the document kind whose system name
-- (its Doc_Kind entry's value) is p_kind; NULL when there is none.
CREATE OR REPLACE FUNCTION get_docpropid_byname(p_sysname text, p_kind text) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT min(p.docprop_id)
    FROM doc_kind_properties p
   WHERE upper(p.docprop_descr) = upper(p_sysname)
     AND p.dockind_id IN (SELECT k.value_id FROM vocabs k
                           WHERE k.vocab_id = get_vocab_id_cache('Doc_Kind') AND k.value = p_kind)
$$;
