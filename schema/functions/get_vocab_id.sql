-- The id of a vocabulary by its name, in any case (names are unique regardless of case);
-- NULL when there is none.
CREATE OR REPLACE FUNCTION get_vocab_id(p_vocab_name text) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
DECLARE
  id integer;
BEGIN
  SELECT vocab_id INTO id FROM vocab_vocabs WHERE upper(vocab_name) = upper(p_vocab_name);
  RETURN id;
END
$$;
