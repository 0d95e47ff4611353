-- Who holds the user lock of document doc_id$ (dbms_lock, schema/compat/070_dbms_lock.sql), as
-- the text a client shows: the user of the holding session, their login, address and login
-- time, and the session. The user is that of the client's user_log row when the session's
-- action label names one, else the login of its client info ("<login>/<purpose>", as the
-- session manager labels the sessions it opens); a session of no user shows its module label.
-- PL/pgSQL: it reads v$session afresh at every call.
CREATE OR REPLACE FUNCTION get_locked_doc_by_id(doc_id$ numeric) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  holder integer := dbms_lock.holder$(doc_id$::integer);
  r record;
BEGIN
  IF holder IS NULL THEN
    RETURN 'Документ ' || doc_id$ || ' не заблокирован';
  END IF;
  SELECT s.module, ul.ip, ul.date_logon, c.login, ct.display INTO r
    FROM (SELECT holder AS sid) h
    LEFT JOIN v$session s ON s.sid = h.sid
    LEFT JOIN user_log ul ON ul.ulog_id::text = s.action
    LEFT JOIN contacts c
           ON c.ct_item_id = ul.ct_item_id
           OR (ul.ulog_id IS NULL
               AND upper(c.login) = upper(substring(s.client_info FROM '^(.*)/[^/]*$')))
    LEFT JOIN clients_tree ct ON ct.ct_item_id = c.ct_item_id;
  IF r.login IS NULL THEN
    RETURN 'Документ ' || doc_id$ || ' заблокирован сеансом ' || holder
           || coalesce(' (' || r.module || ')', '');
  END IF;
  RETURN 'Документ ' || doc_id$ || ' заблокирован пользователем '
         || coalesce(r.display, r.login) || ' (' || r.login || ')'
         || coalesce(', адрес ' || r.ip, '')
         || coalesce(', вход ' || to_char(r.date_logon, 'dd.mm.yyyy hh24:mi:ss'), '')
         || ', сеанс ' || holder;
END
$$;
