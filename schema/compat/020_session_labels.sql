-- Session labels of dbms_application_info (module, action, client info).
--
-- In Oracle they are visible to every session at once and no rollback takes them back. A
-- table written inside the caller's transaction would be neither, so the procedures below only
-- announce the change to the client (an INFO message with SQLSTATE TL001, which the server
-- sends whatever client_min_messages says). The access layer collects the announcements of
-- each statement and writes them through one autocommit monitor connection with
-- compat.set_session_label. Clients other than the access layer get the message and nothing
-- else happens.
-- Unlogged: the labels mean something only while their sessions live, which no crash
-- survives; and a label written at every login and numbered session then costs no WAL flush
-- (on a durable cluster, one flush per write was most of a login's time).
-- The session's start (session_start, its clock_timestamp() at log-on, which the session reads
-- once and hands over with each write) tells a reused process id from the old one without
-- reading the activity of every backend on each write.
CREATE UNLOGGED TABLE IF NOT EXISTS compat.session_labels (
  sid integer PRIMARY KEY,                -- server process id
  session_start timestamptz NOT NULL,
  module text,
  action text,
  client_info text
);

CREATE OR REPLACE FUNCTION compat.announce_session_label(field text, value text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  RAISE INFO USING MESSAGE = 'session label ' || field, DETAIL = coalesce(value, ''), ERRCODE = 'TL001';
END
$$;

-- Called over the monitor connection, in its own transaction: one row written, nothing read
-- of other sessions. A write of a session that started later replaces the labels of an older
-- one of the same process id; a late write of an older session changes nothing. p_key is the
-- monitor connection's registration key (compat.registration_key), which only the access
-- layer's own connections hold: the labels are for display and decide nothing, but another
-- session's labels are still not client SQL's to write (ORA-20043). The table is the owner's
-- to write.
CREATE OR REPLACE FUNCTION compat.set_session_label(p_sid integer, p_started timestamptz, p_field text,
                                                    p_value text, p_key text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT compat.registration_key_is(p_key) THEN
    RAISE EXCEPTION 'ORA-20043: only the server labels sessions';
  END IF;
  IF p_field NOT IN ('module', 'action', 'client_info') THEN
    RAISE EXCEPTION 'unknown session label %', p_field;
  END IF;
  INSERT INTO compat.session_labels AS l (sid, session_start, module, action, client_info)
  VALUES (p_sid, p_started, CASE WHEN p_field = 'module' THEN p_value END,
          CASE WHEN p_field = 'action' THEN p_value END, CASE WHEN p_field = 'client_info' THEN p_value END)
  ON CONFLICT (sid) DO UPDATE
     SET session_start = excluded.session_start,
         module = CASE WHEN p_field = 'module' THEN p_value
                       WHEN l.session_start = excluded.session_start THEN l.module END,
         action = CASE WHEN p_field = 'action' THEN p_value
                       WHEN l.session_start = excluded.session_start THEN l.action END,
         client_info = CASE WHEN p_field = 'client_info' THEN p_value
                            WHEN l.session_start = excluded.session_start THEN l.client_info END
   WHERE l.session_start <= excluded.session_start;
END
$$;

-- Forgets the labels of sessions that ended (no process of the id, or one that started after
-- the labelled session); answers how many. The server's timer runs it now and then, handing
-- over its session's registration key: its delete holds the rows until the caller's
-- transaction ends, and a client's SQL holding them so would keep the server's own sweep and
-- the label writes of a later process of the same id waiting (ORA-20043 for another key).
-- PL/pgSQL, whose calls a check of the catalog can list, as every routine of the owner's is.
CREATE OR REPLACE FUNCTION compat.forget_ended_labels(p_key text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  gone integer;
BEGIN
  IF NOT compat.registration_key_is(p_key) THEN
    RAISE EXCEPTION 'ORA-20043: only the server forgets ended sessions'' labels';
  END IF;
  DELETE FROM compat.session_labels l
   WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = l.sid AND a.backend_start <= l.session_start);
  GET DIAGNOSTICS gone = ROW_COUNT;
  RETURN gone;
END
$$;

CREATE SCHEMA IF NOT EXISTS dbms_application_info;

CREATE OR REPLACE FUNCTION dbms_application_info.set_module(module_name text, action_name text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM compat.announce_session_label('module', module_name);
  PERFORM compat.announce_session_label('action', action_name);
END
$$;

CREATE OR REPLACE FUNCTION dbms_application_info.set_action(action_name text) RETURNS void
LANGUAGE sql AS $$ SELECT compat.announce_session_label('action', action_name) $$;

CREATE OR REPLACE FUNCTION dbms_application_info.set_client_info(client_info text) RETURNS void
LANGUAGE sql AS $$ SELECT compat.announce_session_label('client_info', client_info) $$;

-- The sessions of this database with their labels, read afresh on every use: the server keeps
-- the activity table of other sessions once per transaction, and an Oracle session (always in a
-- transaction) would otherwise watch a picture frozen at its last commit. Other users' sessions
-- show their logon_time and status only to roles with pg_read_all_stats (or superusers).
CREATE OR REPLACE FUNCTION compat.sessions()
RETURNS TABLE (sid integer, username text, module text, action text, client_info text, logon_time oracle.date,
               machine text, program text, status text, lockwait text)
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  PERFORM pg_stat_clear_snapshot();
  RETURN QUERY
  SELECT a.pid,
         a.usename::text,
         l.module,
         l.action,
         l.client_info,
         a.backend_start::timestamp(0)::oracle.date,
         coalesce(a.client_hostname, host(a.client_addr), 'localhost'),
         a.application_name::text,
         CASE WHEN a.state = 'active' THEN 'ACTIVE' ELSE 'INACTIVE' END,
         CASE WHEN a.wait_event_type = 'Lock' THEN a.wait_event::text END
    FROM pg_stat_activity a
    LEFT JOIN compat.session_labels l ON l.sid = a.pid AND l.session_start >= a.backend_start
   WHERE a.backend_type = 'client backend' AND a.datname = current_database();
END
$$;

CREATE OR REPLACE VIEW "v$session" AS SELECT * FROM compat.sessions();
