-- sys.diutil: BOOLEAN <-> integer, for PL/SQL callers whose bind variables cannot carry BOOLEAN
-- (the access layer writes sys.diutil.x as diutil.x). 0 is false, any other number true, NULL
-- stays NULL.
CREATE SCHEMA IF NOT EXISTS diutil;

CREATE OR REPLACE FUNCTION diutil.int_to_bool(i integer) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$ SELECT i <> 0 $$;

CREATE OR REPLACE FUNCTION diutil.bool_to_int(b boolean) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN b THEN 1 WHEN NOT b THEN 0 END $$;
