-- Ends the backends of one client registration, as the server lists them (its own record of the
-- backends it opened for the registration): those of the list that may be ended
-- (killable_session$, functions/kill_session.sql), the others left alone. Answers how many
-- ended. The guard connections' alone, with the owner's rights, like kill_session; no
-- operating-system command runs.
CREATE OR REPLACE FUNCTION kill_user_sessions(sids$ integer[]) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  ended integer := 0;
  target integer;
BEGIN
  FOR target IN SELECT DISTINCT s FROM unnest(sids$) s WHERE s IS NOT NULL LOOP
    IF public.killable_session$(target) AND pg_terminate_backend(target) THEN
      ended := ended + 1;
    END IF;
  END LOOP;
  RETURN ended;
END
$$;
