-- The code of a vocabulary's entry; NULL when the vocabulary has no such entry.
CREATE OR REPLACE FUNCTION get_vocab_code_by_valueid(p_vocab_id integer, p_value_id integer)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT code FROM vocabs WHERE vocab_id = p_vocab_id AND value_id = p_value_id
$$;
