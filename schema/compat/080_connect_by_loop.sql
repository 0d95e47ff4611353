-- Fails as Oracle fails a CONNECT BY that meets a row already on its path; true otherwise.
-- The hierarchical statements walk their trees WITH RECURSIVE ... CYCLE and call it on the
-- cycle mark, so that a loop in the data ends the statement instead of the walk.
CREATE OR REPLACE FUNCTION connect_by_loop(is_cycle boolean) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF is_cycle THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01436: CONNECT BY loop in user data';
  END IF;
  RETURN true;
END
$$;
