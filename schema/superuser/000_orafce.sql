-- Oracle's built-ins (dual, nvl, sysdate(), decode, to_char forms, dbms_* stand-ins) live in
-- schema "oracle"; the server's sessions put it before pg_catalog in their search path.
-- orafce's utl_file directory list (utl_file.utl_file_dir) stays the superuser's and empty:
-- no folder of the machine is open to utl_file.
CREATE EXTENSION IF NOT EXISTS orafce SCHEMA public;
