-- A copy of a document: a new documents_tree row of the same kind, name and description,
-- with the values and references of every property except those of EXCEPT_PROP_ID_LIST$
-- (NULL or empty: all). Returns the new document's id.
CREATE OR REPLACE FUNCTION create_copy(document_id$ numeric, except_prop_id_list$ t_number_list)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
  new_id integer;
  skipped numeric[] := coalesce(except_prop_id_list$, '{}');
BEGIN
  INSERT INTO documents_tree (parent, doc_kind, doc_name, doc_descr, dockind_id, special)
    SELECT parent, doc_kind, doc_name, doc_descr, dockind_id, special
      FROM documents_tree WHERE document_id = document_id$
    RETURNING document_id INTO new_id;
  IF new_id IS NULL THEN
    RAISE EXCEPTION 'ORA-20001: no document %', document_id$;
  END IF;
  INSERT INTO doc_properties (document_id, docprop_id, repeat, plural, multi, doc_prop_value,
                              doc_prop_clob)
    SELECT new_id, docprop_id, repeat, plural, multi, doc_prop_value, doc_prop_clob
      FROM doc_properties
     WHERE document_id = document_id$ AND NOT docprop_id = ANY (skipped);
  INSERT INTO doc_references (docsource_id, docpropsource_id, doctarget_id, repeat)
    SELECT new_id, docpropsource_id, doctarget_id, repeat
      FROM doc_references
     WHERE docsource_id = document_id$ AND NOT docpropsource_id = ANY (skipped);
  RETURN new_id;
END $$;
