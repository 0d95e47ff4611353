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
  delete $_SHARED{talvex_registration};
  return;
$$;

-- The session's registered user (DOCUMENTS.REGISTER_USER) is package state too, kept apart
-- from the rest so that only the server's registration sets it. Each backend hands out one
-- registration key, once: the server takes it as the last step of its log-on, before any
-- other statement runs on the session, so SQL sent later on that session (a client's) can
-- never read it. registration_set needs the key; registration_put$, for the owner's own
-- functions that act for a fixed contact and put the registration back, needs none and is
-- the owner's alone.
CREATE OR REPLACE FUNCTION compat.registration_key() RETURNS text
LANGUAGE plperlu AS $$
  die "ORA-20043: the session's registration key was handed out already\n"
    if exists $_SHARED{talvex_registration_key};
  open(my $random, '<:raw', '/dev/urandom') or die "ORA-20043: no random source\n";
  my $bytes = '';
  read($random, $bytes, 32) == 32 or die "ORA-20043: no random source\n";
  close($random);
  $_SHARED{talvex_registration_key} = unpack('H*', $bytes);
  return $_SHARED{talvex_registration_key};
$$;

CREATE OR REPLACE FUNCTION compat.registration_set(key text, user_id integer, regime integer)
RETURNS void
LANGUAGE plperlu AS $$
  my ($key, $user_id, $regime) = @_;
  my $own = $_SHARED{talvex_registration_key};
  die "ORA-20043: only the server registers the session's user\n"
    unless defined $own && defined $key && $key eq $own;
  $_SHARED{talvex_registration} = { user_id => $user_id, regime => $regime };
  return;
$$;

-- Whether key is the calling session's registration key: for the owner's functions that take
-- writes from the server's own connections alone (the session labels).
CREATE OR REPLACE FUNCTION compat.registration_key_is(key text) RETURNS boolean
LANGUAGE plperlu AS $$
  my ($key) = @_;
  my $own = $_SHARED{talvex_registration_key};
  return (defined $own && defined $key && $key eq $own) ? 1 : 0;
$$;

CREATE OR REPLACE FUNCTION compat.registration_put$(user_id integer, regime integer) RETURNS void
LANGUAGE plperlu AS $$
  my ($user_id, $regime) = @_;
  if (defined $user_id) {
    $_SHARED{talvex_registration} = { user_id => $user_id, regime => $regime };
  } else {
    delete $_SHARED{talvex_registration};
  }
  return;
$$;

-- 'user_id' or 'regime' of the session's registration; NULL when nobody is registered.
CREATE OR REPLACE FUNCTION compat.registration_get(what text) RETURNS integer
LANGUAGE plperlu AS $$
  my ($what) = @_;
  my $registration = $_SHARED{talvex_registration};
  return defined $registration ? $registration->{$what} : undef;
$$;

REVOKE ALL ON FUNCTION compat.package_state_get(text, text), compat.package_state_set(text, text, text),
  dbms_session.modify_package_state(integer), compat.registration_key(),
  compat.registration_set(text, integer, integer), compat.registration_put$(integer, integer),
  compat.registration_get(text), compat.registration_key_is(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION compat.package_state_get(text, text), compat.package_state_set(text, text, text),
  dbms_session.modify_package_state(integer), compat.registration_key(),
  compat.registration_set(text, integer, integer), compat.registration_get(text)
  TO :"server_role", :"schema_owner";
GRANT EXECUTE ON FUNCTION compat.registration_put$(integer, integer),
  compat.registration_key_is(text) TO :"schema_owner";
-- The guard's connections (psql variable guard_role) log on as every session of the server
-- does, taking their key; they register no one.
GRANT EXECUTE ON FUNCTION compat.registration_key() TO :"guard_role";
