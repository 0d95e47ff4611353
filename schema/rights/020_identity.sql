-- What identifies a user stays out of client SQL's reach: the server's role reads contacts
-- (whose password column is always empty) but writes only a card's names, sex and birthday;
-- login, role, Windows logon and password change through the user manager's
-- write_contact_card, and the passwords in contacts_passwords are the owner's alone.
REVOKE INSERT, UPDATE ON contacts FROM :"server_role";
GRANT INSERT (ct_item_id, last_name, first_name, middle_name, sex, birthday),
      UPDATE (last_name, first_name, middle_name, sex, birthday) ON contacts TO :"server_role";
REVOKE ALL ON contacts_passwords FROM :"server_role";
-- A registration's row names its contact once: ending a session of "one's own" registration
-- (kill_session) trusts it, so the server's role may only stamp its log-off.
REVOKE UPDATE ON user_log FROM :"server_role";
GRANT UPDATE (date_logoff) ON user_log TO :"server_role";
-- The session labels likewise: compat.set_session_label writes them for the server's own
-- connections alone.
REVOKE INSERT, UPDATE, DELETE ON compat.session_labels FROM :"server_role";
