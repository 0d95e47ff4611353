-- What the clients' backends hold of the machine, for the server's watch of them
-- (server/core/sessions/backend_watch.h), on its guard connections alone
-- (rights/040_guard_role.sql): they run with the owner's rights, which read the other
-- sessions' activity (pg_read_all_stats) and the cluster's folders' listings
-- (superuser/050_temp_disk.sql); the server's role may call neither, nor so learn what other
-- sessions hold. They take no argument and answer only sizes and process ids.

-- The temporary disk of this database's sessions: each backend's temporary relations (their
-- files base/<database oid>/t<backend id>_<file>, with their segments and forks), by backend
-- id, and each process's temporary files (base/pgsql_tmp/pgsql_tmp<pid>.<n>, and the folders
-- pgsql_tmp<pid>.<n>.fileset of the files that a parallel query's processes share), by process
-- id. No role of the server may put a temporary relation or file in another tablespace (it may
-- create in none). A file that goes while it is read counts nothing.
CREATE OR REPLACE FUNCTION temp_disk_held$()
RETURNS TABLE (backend_id integer, pid integer, bytes bigint)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  relations CONSTANT text := 'base/' || (SELECT d.oid FROM pg_catalog.pg_database d
                                          WHERE d.datname = pg_catalog.current_database()) || '/';
  files CONSTANT text := 'base/pgsql_tmp/';
BEGIN
  RETURN QUERY
    SELECT pg_catalog.substring(f.name, '^t([0-9]+)_')::integer, NULL::integer, pg_catalog.sum(s.size)::bigint
      FROM pg_catalog.pg_ls_dir(relations, true, false) f(name),
           LATERAL pg_catalog.pg_stat_file(relations || f.name, true) s
     WHERE f.name ~ '^t[0-9]+_'
     GROUP BY 1;
  RETURN QUERY
    SELECT NULL::integer, pg_catalog.substring(f.name, '^pgsql_tmp([0-9]+)\.')::integer,
           pg_catalog.sum(CASE WHEN s.isdir
                               THEN (SELECT pg_catalog.sum(i.size)
                                       FROM pg_catalog.pg_ls_dir(files || f.name, true, false) n(name),
                                            LATERAL pg_catalog.pg_stat_file(files || f.name || '/' || n.name, true) i)
                               ELSE s.size END)::bigint
      FROM pg_catalog.pg_ls_dir(files, true, false) f(name),
           LATERAL pg_catalog.pg_stat_file(files || f.name, true) s
     WHERE f.name ~ '^pgsql_tmp[0-9]+\.'
     GROUP BY 2;
END
$$;

-- The parallel workers of the cluster's backends, each with its leader's process id: what a
-- worker holds is its leader's statement's.
CREATE OR REPLACE FUNCTION parallel_workers$()
RETURNS TABLE (pid integer, leader_pid integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  -- Read afresh: the activity of other sessions is otherwise kept for the transaction.
  PERFORM pg_catalog.pg_stat_clear_snapshot();
  RETURN QUERY
    SELECT a.pid, a.leader_pid FROM pg_catalog.pg_stat_activity a
     WHERE a.leader_pid IS NOT NULL AND a.leader_pid <> a.pid;
END
$$;
