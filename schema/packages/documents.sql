-- Package DOCUMENTS: the registration of the session's user. Its other routines live in
-- further documents_*.sql files and check registration with documents.registered_user_id().
--
-- The registration is package state (compat.package_state_get/set): private to the session,
-- kept across rollbacks, and forgotten by dbms_session.modify_package_state, after which every
-- routine that needs it fails with ORA-20007 until the server registers the user again.
CREATE SCHEMA IF NOT EXISTS documents;

-- Registers the session's user. register_regime$ 1 is a client's own registration, 2 the
-- server acting for a fixed contact; it is kept for the routines that tell them apart. A NULL
-- user registers nobody. NUMBER parameters, as the package wrapper binds them.
CREATE OR REPLACE FUNCTION documents.register_user(user_id$ numeric, register_regime$ numeric)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF user_id$ IS NULL THEN
    PERFORM raise_application_error(-20007, 'user must be registred');
  END IF;
  PERFORM compat.package_state_set('documents', 'user_id', user_id$::integer::text);
  PERFORM compat.package_state_set('documents', 'register_regime', coalesce(register_regime$, 1)::integer::text);
END
$$;

-- The registered user of the session; ORA-20007 when there is none.
CREATE OR REPLACE FUNCTION documents.registered_user_id()
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  registered text := compat.package_state_get('documents', 'user_id');
BEGIN
  IF registered IS NULL THEN
    PERFORM raise_application_error(-20007, 'user must be registred');
  END IF;
  RETURN registered::integer;
END
$$;

-- The regime of the session's registration; ORA-20007 when there is none.
CREATE OR REPLACE FUNCTION documents.register_regime()
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  RETURN compat.package_state_get('documents', 'register_regime')::integer;
END
$$;
