-- Lookups of vocabulary entries by code, name, value or id. Each answers NULL when the
-- vocabulary has no such entry (the smallest id when several match).

-- The value id of the entry with code parent_code in the vocabulary named vocab_name (0, the
-- root, for code 0 or none found): the parent of an imported entry.
CREATE OR REPLACE FUNCTION get_vocab_parent_id(p_vocab_name text, p_parent_code integer)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT coalesce((SELECT min(value_id) FROM vocabs
                    WHERE vocab_id = get_vocab_id(p_vocab_name) AND code = p_parent_code), 0)
$$;

CREATE OR REPLACE FUNCTION get_vocab_valueid_by_code(p_vocab_id integer, p_code integer)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT min(value_id) FROM vocabs WHERE vocab_id = p_vocab_id AND code = p_code AND value_id <> 0
$$;

CREATE OR REPLACE FUNCTION get_vocab_valueid_by_name(p_vocab_id integer, p_name text)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT min(value_id) FROM vocabs WHERE vocab_id = p_vocab_id AND name = p_name AND value_id <> 0
$$;

CREATE OR REPLACE FUNCTION get_vocab_valueid_by_value(p_vocab_id integer, p_value text)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT min(value_id) FROM vocabs WHERE vocab_id = p_vocab_id AND value = p_value AND value_id <> 0
$$;

CREATE OR REPLACE FUNCTION get_vocab_name_by_code(p_vocab_id integer, p_code integer)
RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT name FROM vocabs WHERE vocab_id = p_vocab_id AND code = p_code AND value_id <> 0
   ORDER BY value_id LIMIT 1
$$;

CREATE OR REPLACE FUNCTION get_vocab_name_by_valueid(p_vocab_id integer, p_value_id integer)
RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT name FROM vocabs WHERE vocab_id = p_vocab_id AND value_id = p_value_id
$$;

CREATE OR REPLACE FUNCTION get_vocab_value_by_valueid(p_vocab_id integer, p_value_id integer)
RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT value FROM vocabs WHERE vocab_id = p_vocab_id AND value_id = p_value_id
$$;

-- The value (the system name) of the entry with code p_code in the vocabulary p_vocab_id.
CREATE OR REPLACE FUNCTION get_vocab_value(p_vocab_id integer, p_code integer)
RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT value FROM vocabs WHERE vocab_id = p_vocab_id AND code = p_code AND value_id <> 0
   ORDER BY value_id LIMIT 1
$$;
