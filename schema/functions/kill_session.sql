-- Ends the database session of a client's registration (the administrators' user list). Only
-- a client backend of this database whose action label is a user_log row id may be ended: the
-- servers' own sessions ('MASTER/Ядро системы'), the caller's own session and sessions of
-- other programs are refused with ORA-20040, and so is a caller of another role than the
-- administrators' whose own contact did not make the registration. It runs with the owner's
-- rights (pg_signal_backend), which the server's role lacks: client SQL ends no backend but
-- through here.
CREATE OR REPLACE FUNCTION kill_session(sid$ numeric) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, oracle, pg_catalog, pg_temp AS $$
DECLARE
  target record;
BEGIN
  SELECT s.sid, s.action, s.client_info INTO target
    FROM compat.sessions() s
   WHERE s.sid = sid$;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'ORA-20040: session % is not a session of this database', coalesce(sid$::text, 'NULL');
  END IF;
  IF target.sid = pg_backend_pid() THEN
    RAISE EXCEPTION 'ORA-20040: session % is the caller''s own session', target.sid;
  END IF;
  IF coalesce(target.client_info, '') = 'MASTER/Ядро системы' THEN
    RAISE EXCEPTION 'ORA-20040: session % is a server''s main session', target.sid;
  END IF;
  IF target.action IS NULL OR target.action !~ '^[0-9]{1,9}$'
     OR NOT EXISTS (SELECT 1 FROM user_log u WHERE u.ulog_id = target.action::integer) THEN
    RAISE EXCEPTION 'ORA-20040: session % is no client registration''s session', target.sid;
  END IF;
  IF documents.get_role_id() IS DISTINCT FROM 847
     AND NOT EXISTS (SELECT 1 FROM user_log u WHERE u.ulog_id = target.action::integer
                                                AND u.ct_item_id = documents.registered_user_id()) THEN
    RAISE EXCEPTION 'ORA-20040: session % is another user''s; only the administrators end those', target.sid;
  END IF;
  IF NOT pg_terminate_backend(target.sid) THEN
    RAISE EXCEPTION 'ORA-20040: session % could not be ended', target.sid;
  END IF;
END
$$;
