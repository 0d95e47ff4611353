-- Ends the database sessions of one client registration: the backends whose action label is
-- action$, where action$ is the user_log id of a registration made through the server whose
-- main session is serversid$ (user_log.serversid). Only that server's client sessions qualify:
-- labelled by it (module 'QOR'), on this database under this account; never the server's main
-- session (whose action is its log file's name), never the calling session, never another
-- program's. No operating-system command runs. Answers how many sessions were ended. Only the
-- administrators' role, or the contact that made the registration, may end it: the function
-- runs with the owner's rights (pg_signal_backend), which the server's role lacks.
CREATE OR REPLACE FUNCTION kill_user_sessions(action$ text, serversid$ integer) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = public, oracle, pg_catalog, pg_temp AS $$
DECLARE
  ended integer := 0;
  target integer;
BEGIN
  IF action$ IS NULL OR action$ !~ '^[0-9]{1,9}$' OR serversid$ IS NULL THEN
    RETURN 0;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM user_log WHERE ulog_id = action$::integer AND serversid = serversid$) THEN
    RETURN 0;
  END IF;
  IF documents.get_role_id() IS DISTINCT FROM 847
     AND NOT EXISTS (SELECT 1 FROM user_log WHERE ulog_id = action$::integer
                                              AND ct_item_id = documents.registered_user_id()) THEN
    RAISE EXCEPTION 'ORA-20040: registration % is another user''s; only the administrators end it', action$;
  END IF;
  FOR target IN
    SELECT s.sid FROM v$session s JOIN pg_stat_activity a ON a.pid = s.sid
     WHERE s.action = action$ AND s.module = 'QOR'
       AND a.datname = current_database() AND a.usename = session_user
       AND s.sid <> pg_backend_pid() AND s.sid <> serversid$
  LOOP
    IF pg_terminate_backend(target) THEN
      ended := ended + 1;
    END IF;
  END LOOP;
  RETURN ended;
END
$$;
