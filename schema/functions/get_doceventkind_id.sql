-- The id of a document event kind (a status) by its system name: the entry of the vocabulary
-- 'Doc_EventKind' whose value is that name; NULL when there is none.
CREATE OR REPLACE FUNCTION get_doceventkind_id(p_name text) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT v.value_id
    FROM vocabs v JOIN vocab_vocabs vv ON vv.vocab_id = v.vocab_id
   WHERE vv.vocab_name = 'Doc_EventKind' AND v.value = p_name AND v.value_id <> 0
   ORDER BY v.value_id
   LIMIT 1
$$;
