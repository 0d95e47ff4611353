-- Oracle's built-ins (dual, nvl, sysdate(), decode, to_char forms, dbms_* stand-ins) live in
-- schema "oracle"; the database's search_path puts it before pg_catalog.
CREATE EXTENSION IF NOT EXISTS orafce;
