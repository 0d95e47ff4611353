-- The guard's role (psql variable guard_role): the server's privileged connections, a small
-- pool per service that runs only the server's own fixed statements, never a text that a
-- client sent or the schema stores. It holds alone what decides or acts for a user the server
-- names from its registry of connected clients: the login's password check, the card writes,
-- the contact's deletion, the script editor's save, ending a client's sessions, and the
-- registrations' rows (written at log-on and log-off, read to tell whose protocol file is
-- whose), the logins known at an address (written at a right password, read after a restart),
-- and the report job worker's locks (on connections of the worker's own that run
-- nothing else); and it makes the kinds' views, whose exclusive lock no client's transaction
-- may hold. It owns nothing and reads nothing else but the cards (whose holds which role: the
-- script editor's save is the administrators'; the cards' password column is always empty).
-- A table's right, not its columns': the server's role's column rights on contacts are taken
-- back and given again at every upgrade, which would reorder a column's list of rights.
-- Loaded after the server's role's rights.
GRANT USAGE ON SCHEMA compat, documents TO :"guard_role";
GRANT SELECT ON contacts TO :"guard_role";
GRANT SELECT, INSERT ON user_log TO :"guard_role";
GRANT UPDATE (date_logoff) ON user_log TO :"guard_role";
GRANT SELECT, INSERT, UPDATE, DELETE ON known_logins TO :"guard_role";
GRANT EXECUTE ON FUNCTION login_password_matches(integer, text, text),
  write_contact_card(integer, integer, text, text, text, integer, date, text, integer, integer,
                     text, text, text, boolean),
  delete_contact(integer, integer), kill_session(integer), kill_user_sessions(integer[]),
  take_report_job_locks(integer, integer), release_report_job_locks(integer, integer),
  recover_report_jobs(), documents.docf_make_kind_view(integer)
  TO :"guard_role";
-- The watch of what the clients' backends hold (functions/backends_held.sql).
GRANT EXECUTE ON FUNCTION temp_disk_held$(), parallel_workers$() TO :"guard_role";
