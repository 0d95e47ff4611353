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
CREATE UNLOGGED TABLE IF NOT EXISTS compat.session_labels (
  sid integer PRIMARY KEY,                -- server process id
  backend_start timestamptz NOT NULL,     -- tells a reused process id from the old one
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

-- Called over the monitor connection, in its own transaction.
CREATE OR REPLACE FUNCTION compat.set_session_label(p_sid integer, p_field text, p_value text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  started timestamptz;
BEGIN
  IF p_field NOT IN ('module', 'action', 'client_info') THEN
    RAISE EXCEPTION 'unknown session label %', p_field;
  END IF;
  SELECT backend_start INTO started FROM pg_stat_get_activity(p_sid);  -- that one process, not the view of all
  IF started IS NULL THEN
    RETURN;  -- the session is gone
  END IF;
  IF NOT EXISTS (SELECT 1 FROM compat.session_labels WHERE sid = p_sid AND backend_start = started) THEN
    -- A new session: forget the labels of sessions that ended.
    DELETE FROM compat.session_labels l
     WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = l.sid AND a.backend_start = l.backend_start);
    INSERT INTO compat.session_labels (sid, backend_start) VALUES (p_sid, started)
      ON CONFLICT (sid) DO UPDATE SET backend_start = excluded.backend_start, module = NULL, action = NULL,
                                      client_info = NULL;
  END IF;
  UPDATE compat.session_labels
     SET module = CASE WHEN p_field = 'module' THEN p_value ELSE module END,
         action = CASE WHEN p_field = 'action' THEN p_value ELSE action END,
         client_info = CASE WHEN p_field = 'client_info' THEN p_value ELSE client_info END
   WHERE sid = p_sid;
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
    LEFT JOIN compat.session_labels l ON l.sid = a.pid AND l.backend_start = a.backend_start
   WHERE a.backend_type = 'client backend' AND a.datname = current_database();
END
$$;

CREATE OR REPLACE VIEW "v$session" AS SELECT * FROM compat.sessions();
