-- A role may end or cancel its own backends without any grant, and every client session is the
-- server's role: client SQL could end other clients' sessions and the server's own. In this
-- database only the schema's owner (psql variable schema_owner) may call the signal functions;
-- the server ends a client's session through the owner's kill_session and kill_user_sessions,
-- which only its guard connections may call, and cancels its own statements through libpq's
-- cancel request, which needs no function.
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint),
  pg_catalog.pg_cancel_backend(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint),
  pg_catalog.pg_cancel_backend(integer) TO :"schema_owner";
