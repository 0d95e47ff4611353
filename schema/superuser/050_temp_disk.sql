-- The server's watch of the clients' backends bounds their temporary disk (their temporary
-- relations' files and temporary files, server/core/sessions/backend_watch.h): it reads the
-- names and sizes of those files through the owner's temp_disk_held$()
-- (functions/backends_held.sql), on its guard connections alone. Only a superuser may list a
-- folder of the cluster or read a file's size there, or a role granted these functions, which
-- then reach the cluster's own folder alone: the owner (psql variable schema_owner).
GRANT EXECUTE ON FUNCTION pg_catalog.pg_ls_dir(text, boolean, boolean), pg_catalog.pg_stat_file(text, boolean)
  TO :"schema_owner";
