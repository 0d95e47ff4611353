-- The id of a document event kind (a status) by its name in the vocabulary 'Doc_EventKind'
-- (case ignored, as DOCUMENTS.GET_DOCEVENTKIND_ID$ finds it); NULL when there is none.
CREATE OR REPLACE FUNCTION get_doceventkind_id(p_name text) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT min(v.value_id)
            FROM vocabs v JOIN vocab_vocabs vv ON vv.vocab_id = v.vocab_id
           WHERE upper(vv.vocab_name) = upper('Doc_EventKind') AND upper(v.name) = upper(p_name));
END
$$;
