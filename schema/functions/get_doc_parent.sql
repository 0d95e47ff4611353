-- The top-level document (parent 0) above a document, the document itself when it is one;
-- NULL for an unknown document or a loop of parents (the walk stops at 100 levels).
CREATE OR REPLACE FUNCTION get_doc_parent(p_document_id integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE up (document_id, parent, depth) AS (
    SELECT document_id, parent, 0 FROM documents_tree WHERE document_id = p_document_id
    UNION ALL
    SELECT d.document_id, d.parent, up.depth + 1
      FROM documents_tree d JOIN up ON d.document_id = up.parent
     WHERE up.parent <> 0 AND up.depth < 100
  )
  SELECT document_id FROM up WHERE parent = 0 LIMIT 1
$$;
