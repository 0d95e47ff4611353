-- dbms_lock: Oracle's user locks over PostgreSQL's advisory locks, with Oracle's result codes
-- (0 granted or released, 1 timeout, 3 parameter error, 4 already own / not own, 5 illegal
-- handle). Lock id N is the session-level advisory lock (1413762123, N): a key space of the
-- server's own (the two-key form, fixed first key), so other users of advisory locks cannot
-- meet it.
--
-- Session-level locks are re-entrant and outlive the transaction, so "already own" is a look
-- at pg_locks, and a release_on_commit lock is announced to the client (an INFO message with
-- SQLSTATE TL002 and the two keys as detail, as the session labels are, 020_session_labels.sql):
-- the access layer releases the announced locks when the session commits or rolls back
-- (platform/db's Session::Commit and Rollback). dbms_lock.release works at once either way.
-- A lock of a session that ends goes with it.
CREATE SCHEMA IF NOT EXISTS dbms_lock;

CREATE OR REPLACE FUNCTION dbms_lock.key_space$() RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT 1413762123 $$;

-- Oracle's lock modes; maxwait waits for ever.
CREATE OR REPLACE FUNCTION dbms_lock.nl_mode() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 1 $$;
CREATE OR REPLACE FUNCTION dbms_lock.ss_mode() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 2 $$;
CREATE OR REPLACE FUNCTION dbms_lock.sx_mode() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 3 $$;
CREATE OR REPLACE FUNCTION dbms_lock.s_mode() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 4 $$;
CREATE OR REPLACE FUNCTION dbms_lock.ssx_mode() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 5 $$;
CREATE OR REPLACE FUNCTION dbms_lock.x_mode() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 6 $$;
CREATE OR REPLACE FUNCTION dbms_lock.maxwait() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 32767 $$;

-- The process holding lock id (another's first when several share it), NULL when none.
CREATE OR REPLACE FUNCTION dbms_lock.holder$(id integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT pid FROM pg_locks
   WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database WHERE datname = current_database())
     AND classid = dbms_lock.key_space$()::oid AND objid = id::oid AND objsubid = 2 AND granted
   ORDER BY pid = pg_backend_pid(), pid LIMIT 1
$$;

CREATE OR REPLACE FUNCTION dbms_lock.owns$(id integer) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM pg_locks
                  WHERE locktype = 'advisory' AND pid = pg_backend_pid()
                    AND classid = dbms_lock.key_space$()::oid AND objid = id::oid
                    AND objsubid = 2 AND granted)
$$;

-- One attempt in the mode asked for: the shared modes (ss, s) share, the others exclude.
CREATE OR REPLACE FUNCTION dbms_lock.try$(id integer, lockmode integer) RETURNS boolean
LANGUAGE sql VOLATILE AS $$
  SELECT CASE WHEN lockmode IN (2, 4) THEN pg_try_advisory_lock_shared(dbms_lock.key_space$(), id)
              ELSE pg_try_advisory_lock(dbms_lock.key_space$(), id) END
$$;

CREATE OR REPLACE FUNCTION dbms_lock.request(id numeric, lockmode numeric DEFAULT 6,
                                             timeout numeric DEFAULT 32767,
                                             release_on_commit boolean DEFAULT false)
RETURNS integer
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  deadline timestamptz;
BEGIN
  IF id IS NULL OR id < 0 OR id > 1073741823 OR id <> trunc(id)
     OR lockmode IS NULL OR lockmode NOT IN (1, 2, 3, 4, 5, 6)
     OR timeout IS NULL OR timeout < 0 OR release_on_commit IS NULL THEN
    RETURN 3;
  END IF;
  IF dbms_lock.owns$(id::integer) THEN
    RETURN 4;
  END IF;
  IF timeout < 32767 THEN
    deadline := clock_timestamp() + timeout * interval '1 second';
  END IF;
  LOOP
    IF dbms_lock.try$(id::integer, lockmode::integer) THEN
      EXIT;
    END IF;
    IF deadline IS NOT NULL AND clock_timestamp() >= deadline THEN
      RETURN 1;
    END IF;
    PERFORM pg_sleep(0.01);
  END LOOP;
  IF release_on_commit THEN
    RAISE INFO USING MESSAGE = 'transaction lock taken',
                     DETAIL = dbms_lock.key_space$() || ' ' || id::integer, ERRCODE = 'TL002';
  END IF;
  RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION dbms_lock.release(id numeric) RETURNS integer
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  IF id IS NULL OR id < 0 OR id > 1073741823 OR id <> trunc(id) THEN
    RETURN 3;
  END IF;
  IF NOT dbms_lock.owns$(id::integer) THEN
    RETURN 4;
  END IF;
  -- Shared or exclusive: whichever this session holds.
  IF NOT pg_advisory_unlock(dbms_lock.key_space$(), id::integer) THEN
    PERFORM pg_advisory_unlock_shared(dbms_lock.key_space$(), id::integer);
  END IF;
  RAISE INFO USING MESSAGE = 'transaction lock released',
                   DETAIL = dbms_lock.key_space$() || ' ' || id::integer, ERRCODE = 'TL002';
  RETURN 0;
END
$$;
