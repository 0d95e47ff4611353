-- The value of the entry with code p_code in a vocabulary (the smallest id when several have
-- it); NULL when there is none. Document kinds are named so by their codes.
CREATE OR REPLACE FUNCTION get_vocab_value(p_vocab_id integer, p_code integer) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT value FROM vocabs WHERE vocab_id = p_vocab_id AND code = p_code AND value_id <> 0
   ORDER BY value_id LIMIT 1
$$;
