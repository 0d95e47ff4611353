-- STRING as Oracle reads a string for a comparison with a value of ANCHOR's type: a number for a
-- number (ORA-01722 when STRING is none), the text itself for a text. The report's computed
-- values compare their SQL's key expression with a string id through it ("key =
-- text_as_type_of(key, :id)"), so an integer key matches '5' as Oracle's would, while no other
-- statement's comparisons change. ANCHOR only picks the function; its value is never read, so
-- each body folds to an expression of STRING alone and a key's index stays usable.
-- An integer key equals no fraction and no number beyond its range: NULL then, as no row.
CREATE OR REPLACE FUNCTION text_as_type_of(anchor smallint, string text) RETURNS smallint
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN string::numeric = trunc(string::numeric)
               AND string::numeric BETWEEN -32768 AND 32767 THEN string::numeric::smallint END
$$;

CREATE OR REPLACE FUNCTION text_as_type_of(anchor integer, string text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN string::numeric = trunc(string::numeric)
               AND string::numeric BETWEEN -2147483648 AND 2147483647 THEN string::numeric::integer END
$$;

CREATE OR REPLACE FUNCTION text_as_type_of(anchor bigint, string text) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN string::numeric = trunc(string::numeric)
               AND string::numeric BETWEEN -9223372036854775808 AND 9223372036854775807
              THEN string::numeric::bigint END
$$;

CREATE OR REPLACE FUNCTION text_as_type_of(anchor numeric, string text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT string::numeric
$$;

CREATE OR REPLACE FUNCTION text_as_type_of(anchor double precision, string text)
RETURNS double precision LANGUAGE sql IMMUTABLE AS $$
  SELECT string::numeric::double precision
$$;

CREATE OR REPLACE FUNCTION text_as_type_of(anchor text, string text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT string
$$;
