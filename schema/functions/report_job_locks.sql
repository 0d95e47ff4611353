-- The report job worker's locks (server/report_jobs): while a job runs, the worker holds the
-- session-level advisory locks (7206, job) and (7207, its user). A running job whose lock no
-- session holds was left by a stopped server or a lost session; a user whose lock another
-- session holds has a job running, so that user's next one waits. Each worker thread holds
-- them on a connection of its own that logs on as the guard's role and runs nothing but these
-- three routines, never a client's or a stored text: only the guard's role may call them
-- (rights/040_guard_role.sql), and the advisory lock functions are the owner's alone
-- (superuser/030_client_reach.sql), so no client's SQL can take, hold or test these keys.

-- Takes the user's lock, then the job's, without waiting; true when both are held, false when
-- either is another session's (then neither is held).
CREATE OR REPLACE FUNCTION take_report_job_locks(job$ integer, user_id$ integer) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT pg_catalog.pg_try_advisory_lock(7207, user_id$) THEN
    RETURN false;
  END IF;
  IF NOT pg_catalog.pg_try_advisory_lock(7206, job$) THEN
    PERFORM pg_catalog.pg_advisory_unlock(7207, user_id$);
    RETURN false;
  END IF;
  RETURN true;
END
$$;

-- Lets both go; true when the job's lock was still held (a connection lost meanwhile took it).
CREATE OR REPLACE FUNCTION release_report_job_locks(job$ integer, user_id$ integer) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  held boolean := EXISTS (
    SELECT 1 FROM pg_catalog.pg_locks l
     WHERE l.locktype = 'advisory' AND l.pid = pg_catalog.pg_backend_pid() AND l.classid = 7206::oid
       AND l.objid = job$::oid AND l.objsubid = 2 AND l.granted);
BEGIN
  IF held THEN
    PERFORM pg_catalog.pg_advisory_unlock(7206, job$);
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_locks l
              WHERE l.locktype = 'advisory' AND l.pid = pg_catalog.pg_backend_pid()
                AND l.classid = 7207::oid AND l.objid = user_id$::oid AND l.objsubid = 2 AND l.granted) THEN
    PERFORM pg_catalog.pg_advisory_unlock(7207, user_id$);
  END IF;
  RETURN held;
END
$$;

-- Running jobs whose lock no session holds: queued again after their first start, failed after
-- the second; how many. Rows that another worker's transaction holds are left to it. The
-- caller holds no job's lock meanwhile (its own would pass for free, the locks being
-- re-entrant).
CREATE OR REPLACE FUNCTION recover_report_jobs() RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  recovered integer;
BEGIN
  WITH candidates AS MATERIALIZED (
         SELECT r.job FROM public.report_jobs r WHERE r.state = 'running' FOR UPDATE SKIP LOCKED),
       orphans AS MATERIALIZED (
         SELECT c.job FROM candidates c WHERE pg_catalog.pg_try_advisory_xact_lock(7206, c.job))
  UPDATE public.report_jobs r
     SET state = CASE WHEN r.attempts < 2 THEN 'queued' ELSE 'failed' END,
         started_at = CASE WHEN r.attempts < 2 THEN NULL ELSE r.started_at END,
         ended_at = CASE WHEN r.attempts < 2 THEN NULL ELSE LOCALTIMESTAMP(0) END,
         message = CASE WHEN r.attempts < 2 THEN r.message
                   ELSE 'Задание прервано: сервер остановлен или сессия потеряна' END
    FROM orphans o WHERE r.job = o.job;
  GET DIAGNOSTICS recovered = ROW_COUNT;
  RETURN recovered;
END
$$;
