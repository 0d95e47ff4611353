-- A text compared with an integer, as Oracle compares them by converting the text to a number:
-- searches compare a vocabulary property's value (doc_properties.doc_prop_value, the entry's
-- code as text) with vocabs.code. A text that is not a number equals no integer (Oracle would
-- fail the statement instead).
CREATE OR REPLACE FUNCTION text_equals_integer(l text, r integer) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT CASE WHEN l ~ '^\s*[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?\s*$'
              THEN btrim(l)::numeric = r ELSE false END
$$;

CREATE OR REPLACE FUNCTION text_differs_integer(l text, r integer) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT NOT text_equals_integer(l, r)
$$;

CREATE OPERATOR = (LEFTARG = text, RIGHTARG = integer, FUNCTION = text_equals_integer,
                   NEGATOR = <>);
CREATE OPERATOR <> (LEFTARG = text, RIGHTARG = integer, FUNCTION = text_differs_integer,
                    NEGATOR = =);
