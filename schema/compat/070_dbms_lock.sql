-- dbms_lock: Oracle's user locks over PostgreSQL's advisory locks, with Oracle's result codes
-- (0 granted or released, 1 timeout, 3 parameter error, 4 already own / not own, 5 illegal
-- handle). Lock id N is the session-level advisory lock (1413762123, N): a key space of the
-- package's own (the two-key form, fixed first key), which the server's other locks never use.
--
-- The advisory lock functions are the owner's alone (superuser/030_client_reach.sql): client
-- SQL runs with the server's role and takes user locks only through this package, whose
-- routines take them with the owner's rights (SECURITY DEFINER, their search path pinned and
-- every name qualified), in this key space alone, and at most 100 per session: the next
-- request fails with ORA-00052 (Oracle's text for enqueue resources past their bound), so that
-- no session fills the shared lock table with them. A session's user locks go with it.
--
-- Session-level locks are re-entrant and outlive the transaction, so "already own" is a look
-- at pg_locks, and a release_on_commit lock is announced to the client (an INFO message with
-- SQLSTATE TL002 and the two keys as detail, as the session labels are, 020_session_labels.sql):
-- the access layer releases the announced locks when the session commits or rolls back
-- (platform/db's Session::Commit and Rollback) through release_transaction_locks$.
-- dbms_lock.release works at once either way.
CREATE SCHEMA IF NOT EXISTS dbms_lock;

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
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp
BEGIN ATOMIC
  SELECT l.pid FROM pg_catalog.pg_locks l
   WHERE l.locktype = 'advisory'
     AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database())
     AND l.classid = 1413762123::oid AND l.objid = id::oid AND l.objsubid = 2 AND l.granted
   ORDER BY l.pid = pg_catalog.pg_backend_pid(), l.pid LIMIT 1;
END;

-- The user locks this session holds: id and whether shared.
CREATE OR REPLACE FUNCTION dbms_lock.held$() RETURNS TABLE (id integer, shared boolean)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp
BEGIN ATOMIC
  SELECT l.objid::text::integer, l.mode = 'ShareLock' FROM pg_catalog.pg_locks l
   WHERE l.locktype = 'advisory' AND l.pid = pg_catalog.pg_backend_pid()
     AND l.classid = 1413762123::oid AND l.objsubid = 2 AND l.granted;
END;

CREATE OR REPLACE FUNCTION dbms_lock.request(id numeric, lockmode numeric DEFAULT 6,
                                             timeout numeric DEFAULT 32767,
                                             release_on_commit boolean DEFAULT false)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  key_space CONSTANT integer := 1413762123;
  bound CONSTANT integer := 100;
  held integer;
  own boolean;
  deadline timestamptz;
BEGIN
  IF id IS NULL OR id < 0 OR id > 1073741823 OR id <> pg_catalog.trunc(id)
     OR lockmode IS NULL OR lockmode NOT IN (1, 2, 3, 4, 5, 6)
     OR timeout IS NULL OR timeout < 0 OR release_on_commit IS NULL THEN
    RETURN 3;
  END IF;
  SELECT pg_catalog.count(*), COALESCE(pg_catalog.bool_or(h.id = request.id), false) INTO held, own
    FROM dbms_lock.held$() h;
  IF own THEN
    RETURN 4;
  END IF;
  IF held >= bound THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-00052: maximum number of enqueue resources (' || bound
                                    || ') exceeded: a session holds at most ' || bound
                                    || ' user locks (dbms_lock); release some first',
                          ERRCODE = '53400';
  END IF;
  IF timeout < 32767 THEN
    deadline := pg_catalog.clock_timestamp() + timeout * interval '1 second';
  END IF;
  -- One attempt after another in the mode asked for: the shared modes (ss, s) share, the
  -- others exclude.
  LOOP
    EXIT WHEN CASE WHEN lockmode IN (2, 4) THEN pg_catalog.pg_try_advisory_lock_shared(key_space, id::integer)
                   ELSE pg_catalog.pg_try_advisory_lock(key_space, id::integer) END;
    IF deadline IS NOT NULL AND pg_catalog.clock_timestamp() >= deadline THEN
      RETURN 1;
    END IF;
    PERFORM pg_catalog.pg_sleep(0.01);
  END LOOP;
  IF release_on_commit THEN
    RAISE INFO USING MESSAGE = 'transaction lock taken', DETAIL = key_space || ' ' || id::integer,
                     ERRCODE = 'TL002';
  END IF;
  RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION dbms_lock.release(id numeric) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  key_space CONSTANT integer := 1413762123;
  shared boolean;
BEGIN
  IF id IS NULL OR id < 0 OR id > 1073741823 OR id <> pg_catalog.trunc(id) THEN
    RETURN 3;
  END IF;
  SELECT h.shared INTO shared FROM dbms_lock.held$() h WHERE h.id = release.id;
  IF NOT FOUND THEN
    RETURN 4;
  END IF;
  IF shared THEN
    PERFORM pg_catalog.pg_advisory_unlock_shared(key_space, id::integer);
  ELSE
    PERFORM pg_catalog.pg_advisory_unlock(key_space, id::integer);
  END IF;
  RAISE INFO USING MESSAGE = 'transaction lock released', DETAIL = key_space || ' ' || id::integer,
                   ERRCODE = 'TL002';
  RETURN 0;
END
$$;

-- The release-on-commit locks of a transaction that ended (their ids, as announced): those
-- still held go, quietly; others are no error. For the access layer's commit and rollback.
CREATE OR REPLACE FUNCTION dbms_lock.release_transaction_locks$(ids integer[]) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  key_space CONSTANT integer := 1413762123;
  h record;
  released integer := 0;
BEGIN
  FOR h IN SELECT held.id, held.shared FROM dbms_lock.held$() held WHERE held.id = ANY (ids) LOOP
    IF h.shared THEN
      PERFORM pg_catalog.pg_advisory_unlock_shared(key_space, h.id);
    ELSE
      PERFORM pg_catalog.pg_advisory_unlock(key_space, h.id);
    END IF;
    released := released + 1;
  END LOOP;
  RETURN released;
END
$$;
