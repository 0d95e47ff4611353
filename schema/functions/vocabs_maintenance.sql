-- The vocabulary manager's upkeep of one vocabulary, named in any case. These stand in for the
-- installation's own procedures, of which the server fixes only the calls: VOCABS_CLEAR
-- compacts a vocabulary by deleting the entries that nothing uses, VOCABS_SYNC_DESCR brings
-- the texts that formalized documents show for the vocabulary's codes (each entry's value) in
-- line with the entries' current names. Both leave their work to the caller's commit. An
-- unknown vocabulary raises ORA-20001; so does a fixed one (ids below 1000: the schema's own,
-- whose entries and values other tables and the server refer to).

-- The id of the vocabulary that the upkeep may change.
CREATE OR REPLACE FUNCTION vocabs_maintained$(voc_name text) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
DECLARE
  id$ integer := get_vocab_id(voc_name);
BEGIN
  IF id$ IS NULL THEN
    PERFORM raise_application_error(-20001, 'Словарь не найден');
  END IF;
  IF id$ < 1000 THEN
    PERFORM raise_application_error(-20001, 'Системный словарь не изменяется');
  END IF;
  RETURN id$;
END $$;

-- Deletes the entries that no stored value uses: none of the vocabulary's properties
-- (docprop_object naming it) holds the entry's code or id as a value, no link of vocabs_links
-- starts or ends at it, and no entry left stands below it.
CREATE OR REPLACE FUNCTION vocabs_clear(voc_name text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  id$ integer := vocabs_maintained$(voc_name);
BEGIN
  LOOP
    DELETE FROM vocabs e
     WHERE e.vocab_id = id$ AND e.value_id <> 0
       AND NOT EXISTS (SELECT 1 FROM vocabs c WHERE c.parent = e.value_id AND c.vocab_id = id$)
       AND NOT EXISTS (SELECT 1 FROM vocabs_links l
                        WHERE l.value1_id = e.value_id OR l.value2_id = e.value_id)
       AND NOT EXISTS (SELECT 1 FROM doc_kind_properties k
                         JOIN doc_properties p ON p.docprop_id = k.docprop_id
                        WHERE upper(k.docprop_object) = upper(voc_name)
                          AND trim(p.doc_prop_value) IN (e.code::text, e.value_id::text));
    EXIT WHEN NOT FOUND;
  END LOOP;
END $$;

-- Each entry's value (what formalized documents show for its code) becomes its name.
CREATE OR REPLACE FUNCTION vocabs_sync_descr(voc_name text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  id$ integer := vocabs_maintained$(voc_name);
BEGIN
  UPDATE vocabs e SET value = e.name
   WHERE e.vocab_id = id$ AND e.value_id <> 0 AND e.value IS DISTINCT FROM e.name;
END $$;
