-- The id of a vocabulary entry by its value, as the file statements turn a content type text
-- into the id they store: p_match_case 0 compares the value in any case, 1 exactly;
-- p_null_when_absent 1 answers NULL when no entry matches, 0 answers 0 (the root) instead.
-- The smallest id wins when several match; the root entry is never found.
CREATE OR REPLACE FUNCTION get_vocab_valueid_by_value(p_vocab_id integer, p_value text,
                                                      p_match_case integer,
                                                      p_null_when_absent integer)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN found.value_id IS NULL AND p_null_when_absent = 0 THEN 0
              ELSE found.value_id END
    FROM (SELECT min(value_id) AS value_id FROM vocabs
           WHERE vocab_id = p_vocab_id AND value_id <> 0
             AND CASE WHEN p_match_case = 1 THEN value = p_value
                      ELSE upper(value) = upper(p_value) END) found
$$;
