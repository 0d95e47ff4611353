-- Oracle's dictionary views and helpers that the server's statements use, on top of orafce.
-- Objects the layer needs internally live in schema compat.
CREATE SCHEMA IF NOT EXISTS compat;

-- The session's own statistics row; only its SID is read (the server process id, as the access
-- layer's Session::Sid reports it).
CREATE OR REPLACE VIEW "v$mystat" AS
  SELECT pg_backend_pid() AS sid, 0 AS "statistic#", 0::numeric AS value;

CREATE OR REPLACE VIEW "v$version" AS
  SELECT version() AS banner;

-- raise_application_error(-20NNN, text): fails with the text "ORA-20NNN: text", which the access
-- layer hands on unchanged with the number 20NNN. Triggers call it: the owner's, with a search
-- path of its own (rights/050_script_role.sql).
CREATE OR REPLACE FUNCTION raise_application_error(num integer, msg text) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF num IS NULL OR num NOT BETWEEN -20999 AND -20000 THEN
    RAISE EXCEPTION 'ORA-21000: error number argument to raise_application_error of % is out of range',
      coalesce(num::text, 'NULL');
  END IF;
  RAISE EXCEPTION USING MESSAGE = 'ORA' || num::text || ': ' || coalesce(msg, '');
END
$$;
