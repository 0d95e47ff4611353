-- Package state: the values that Oracle keeps in package variables for the life of a session.
-- Like Oracle's, it belongs to one session, is seen at once by that session's next call, and
-- neither a rollback nor a failing statement takes it back; dbms_session.modify_package_state
-- clears it. Tables (shared, transactional) and settings (transactional) cannot hold that, so
-- it lives in PL/Perl's per-session %_SHARED hash. The packages of the schema read and write it
-- with compat.package_state_get/set; keys and package names ignore case.
-- Untrusted PL/Perl: the cluster preloads the language, and its interpreter, made once in the
-- postmaster, serves a new backend's first call as it is; the trusted one builds its safe
-- compartment in every backend first (30 ms, more than all else a login costs). These three
-- functions touch nothing but the hash. One store per session, whatever role calls.
-- Only a superuser may write functions in an untrusted language: these stay the superuser's,
-- in schemas the schema's owner owns (psql variable schema_owner), which only the server's
-- role (psql variable server_role) and the owner may call.
CREATE EXTENSION IF NOT EXISTS plperlu;

CREATE SCHEMA IF NOT EXISTS compat AUTHORIZATION :"schema_owner";
CREATE SCHEMA IF NOT EXISTS dbms_session AUTHORIZATION :"schema_owner";

CREATE OR REPLACE FUNCTION compat.package_state_get(package text, key text) RETURNS text
LANGUAGE plperlu AS $$
  my ($package, $key) = @_;
  my $state = $_SHARED{talvex_package_state}{lc $package};
  return defined $state ? $state->{lc $key} : undef;
$$;

CREATE OR REPLACE FUNCTION compat.package_state_set(package text, key text, value text) RETURNS void
LANGUAGE plperlu AS $$
  my ($package, $key, $value) = @_;
  $_SHARED{talvex_package_state}{lc $package}{lc $key} = $value;
  return;
$$;

CREATE OR REPLACE FUNCTION dbms_session.modify_package_state(action_flags integer) RETURNS void
LANGUAGE plperlu AS $$
  my ($flags) = @_;
  die "ORA-06502: PL/SQL: numeric or value error: bad action_flags\n"
    unless defined $flags && ($flags == 1 || $flags == 2);
  delete $_SHARED{talvex_package_state};
  return;
$$;

REVOKE ALL ON FUNCTION compat.package_state_get(text, text), compat.package_state_set(text, text, text),
  dbms_session.modify_package_state(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION compat.package_state_get(text, text), compat.package_state_set(text, text, text),
  dbms_session.modify_package_state(integer) TO :"server_role", :"schema_owner";
