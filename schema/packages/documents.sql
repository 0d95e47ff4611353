-- Package DOCUMENTS: the registration of the session's user. Its other routines live in
-- further documents_*.sql files and check registration with documents.registered_user_id().
--
-- The registration is package state (compat.package_state_get/set): private to the session,
-- kept across rollbacks, and forgotten by dbms_session.modify_package_state, after which every
-- routine that needs it fails with ORA-20007 until the server registers the user again.
CREATE SCHEMA IF NOT EXISTS documents;

-- Registers the session's user. register_regime$ 1 is a client's own registration, 2 the
-- server acting for a fixed contact; it is kept for the routines that tell them apart. A NULL
-- user registers nobody. key$ is the session's registration key, which the server took when it
-- logged the session on (compat.registration_key): without it ORA-20043, so that client SQL
-- never registers anyone. NUMBER parameters, as the package wrapper binds them.
CREATE OR REPLACE FUNCTION documents.register_user(user_id$ numeric, register_regime$ numeric,
                                                   key$ text)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF user_id$ IS NULL THEN
    PERFORM raise_application_error(-20007, 'user must be registred');
  END IF;
  PERFORM compat.registration_set(key$, user_id$::integer, coalesce(register_regime$, 1)::integer);
END
$$;

-- The registered user of the session; ORA-20007 when there is none.
CREATE OR REPLACE FUNCTION documents.registered_user_id()
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  registered integer := compat.registration_get('user_id');
BEGIN
  IF registered IS NULL THEN
    PERFORM raise_application_error(-20007, 'user must be registred');
  END IF;
  RETURN registered;
END
$$;

-- The regime of the session's registration; ORA-20007 when there is none.
CREATE OR REPLACE FUNCTION documents.register_regime()
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  RETURN compat.registration_get('regime');
END
$$;
