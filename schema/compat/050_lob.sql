-- LOBs are plain values here (CLOB text, BLOB bytea): an empty LOB is the empty value, and its
-- length is the value's length (characters of a CLOB, bytes of a BLOB; NULL for NULL).
CREATE OR REPLACE FUNCTION empty_clob() RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT ''::text $$;

CREATE OR REPLACE FUNCTION empty_blob() RETURNS bytea
LANGUAGE sql IMMUTABLE AS $$ SELECT ''::bytea $$;

CREATE SCHEMA IF NOT EXISTS dbms_lob;

CREATE OR REPLACE FUNCTION dbms_lob.getlength(lob text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.length(lob) $$;

CREATE OR REPLACE FUNCTION dbms_lob.getlength(lob bytea) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.length(lob) $$;
