-- What a registration runs on its client's new session once the user_log row is committed,
-- in one round trip: the user registered in DOCUMENTS (regime 1, as RefreshPackages registers
-- it again), then the ids of the statuses 'created' and 'received' that the client's document
-- operations use (NULL for one the vocabulary lacks). p_key: the session's registration key.
CREATE OR REPLACE FUNCTION login_register_user(p_user_id numeric, p_key text,
                                               OUT status_created integer,
                                               OUT status_received integer)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.register_user(p_user_id, 1, p_key);
  status_created := get_doceventkind_id('created');
  status_received := get_doceventkind_id('received');
END
$$;
