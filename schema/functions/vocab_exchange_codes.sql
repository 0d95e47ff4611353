-- Swaps the codes code1 and code2 of two entries of the vocabulary vocab_name through a code
-- above every code in use. Fails (ORA-01403) when either code has no entry; the statement
-- that calls it then changes nothing.
CREATE OR REPLACE FUNCTION vocab_exchange_codes(vocab_name text, code1 integer, code2 integer)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  voc_id integer := get_vocab_id(vocab_name);
  tmporder integer;
  c1 integer;
  c2 integer;
BEGIN
  SELECT coalesce(max(code) + 1, 1) INTO tmporder FROM vocabs;
  SELECT min(code) INTO c1 FROM vocabs WHERE vocab_id = voc_id AND code = code1;
  SELECT min(code) INTO c2 FROM vocabs WHERE vocab_id = voc_id AND code = code2;
  IF c1 IS NULL OR c2 IS NULL THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01403: no data found';
  END IF;
  UPDATE vocabs SET code = tmporder WHERE vocab_id = voc_id AND code = c1;
  UPDATE vocabs SET code = c1 WHERE vocab_id = voc_id AND code = c2;
  UPDATE vocabs SET code = c2 WHERE vocab_id = voc_id AND code = tmporder;
  RETURN 0;
END
$$;
