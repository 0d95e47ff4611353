-- What identifies a user stays out of client SQL's reach: the server's role reads contacts
-- (whose password column is always empty) but writes only a card's names, sex and birthday;
-- login, role, Windows logon and password change through the user manager's
-- write_contact_card on the server's guard connections, and the passwords in
-- contacts_passwords are the owner's alone.
REVOKE INSERT, UPDATE ON contacts FROM :"server_role";
GRANT INSERT (ct_item_id, last_name, first_name, middle_name, sex, birthday),
      UPDATE (last_name, first_name, middle_name, sex, birthday) ON contacts TO :"server_role";
REVOKE ALL ON contacts_passwords FROM :"server_role";
-- Which logins are known at which address (the login throttle's exemption): the guard's alone.
REVOKE ALL ON known_logins FROM :"server_role";
-- The registrations' rows (user_log) are written by the guard connections alone (log-on and
-- log-off, rights/040_guard_role.sql), which read them back to tell whose protocol file is
-- whose: the server's role reads them for the user lists. Nor may it move the rows' numbers.
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON user_log FROM :"server_role";
SELECT set_config('talvex.server_role', :'server_role', false);
DO $$
BEGIN
  EXECUTE format('REVOKE ALL ON SEQUENCE %s FROM %I', pg_get_serial_sequence('user_log', 'ulog_id'),
                 current_setting('talvex.server_role'));
END
$$;
-- The session labels likewise: compat.set_session_label writes them for the server's own
-- connections alone.
REVOKE INSERT, UPDATE, DELETE ON compat.session_labels FROM :"server_role";
