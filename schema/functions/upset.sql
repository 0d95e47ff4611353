-- UPSET: a sort key that keeps numbers and dates in their order where values are text (the
-- search's ORDER BY wraps property values in it). Keys of numbers sort before keys of dates,
-- and those before other texts; within each family the order is the values' own. A number
-- key: '0' for a negative number, '1' else, then 30 integer and 12 fraction digits (digits
-- of a negative number complemented, so that larger magnitudes sort first). A date key: 'D'
-- and the date as YYYYMMDDHH24MISS. Other text: 'T' and the text. NULL stays NULL.
CREATE OR REPLACE FUNCTION upset(v numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN v IS NULL THEN NULL
    WHEN abs(v) >= 1e30 THEN 'T' || v::text
    WHEN v < 0 THEN '0' || translate(to_char(abs(v), 'FM000000000000000000000000000000.000000000000'),
                                     '0123456789', '9876543210')
    ELSE '1' || to_char(v, 'FM000000000000000000000000000000.000000000000')
  END
$$;

CREATE OR REPLACE FUNCTION upset(v timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT 'D' || to_char(v, 'YYYYMMDDHH24MISS')
$$;

-- Text that reads as a number ('-12', '3.5', '3,5') or a date ('dd.mm.yyyy[ hh:mi[:ss]]',
-- 'yyyy-mm-dd[ hh:mi[:ss]]') takes that family's key.
CREATE OR REPLACE FUNCTION upset(v text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  s text := btrim(v);
BEGIN
  IF s IS NULL THEN
    RETURN NULL;
  ELSIF s ~ '^[-+]?[0-9]{1,30}([.,][0-9]+)?$' THEN
    RETURN upset(replace(s, ',', '.')::numeric);
  ELSIF s ~ '^[0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4}( [0-9]{1,2}:[0-9]{2}(:[0-9]{2})?)?$' THEN
    BEGIN
      RETURN upset(to_timestamp(s, 'DD.MM.YYYY HH24:MI:SS')::timestamp);
    EXCEPTION WHEN others THEN
      RETURN 'T' || v;
    END;
  ELSIF s ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}([ T][0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$' THEN
    BEGIN
      RETURN upset(s::timestamp);
    EXCEPTION WHEN others THEN
      RETURN 'T' || v;
    END;
  END IF;
  RETURN 'T' || v;
END $$;
