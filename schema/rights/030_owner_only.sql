-- The schema's guards (functions that run with the owner's rights and act for a user the
-- server names) are for the server's guard connections alone (rights/040_guard_role.sql):
-- client SQL and stored SQL run on sessions of the server's role, which may call none of them,
-- nor the helper that only they call.
REVOKE EXECUTE ON FUNCTION login_password_matches(integer, text, text),
  write_contact_card(integer, integer, text, text, text, integer, date, text, integer, integer,
                     text, text, text, boolean),
  delete_contact(integer, integer), kill_session(integer), kill_user_sessions(integer[]),
  killable_session$(integer)
  FROM PUBLIC, :"server_role";
-- The report job worker's locks likewise: its lock connections are the guard's
-- (functions/report_job_locks.sql), and no client's SQL may take, hold or test those keys.
REVOKE EXECUTE ON FUNCTION take_report_job_locks(integer, integer),
  release_report_job_locks(integer, integer), recover_report_jobs()
  FROM PUBLIC, :"server_role";
-- What the clients' backends hold (the sizes of their temporary files, their parallel
-- workers): the server's watch of them reads it on its guard connections
-- (functions/backends_held.sql).
REVOKE EXECUTE ON FUNCTION temp_disk_held$(), parallel_workers$() FROM PUBLIC, :"server_role";

-- The kinds' views likewise: making one drops it first, which holds its exclusive lock (every
-- read of it waits) until the transaction ends, so only the guard's connections make them,
-- committing at once (packages/documents_views.sql).
REVOKE EXECUTE ON FUNCTION documents.docf_make_kind_view(integer) FROM PUBLIC, :"server_role";
