-- The flags of dbms_session.modify_package_state (schema/superuser/010_package_state.sql, with
-- the package-state store); the access layer turns Oracle's bare dbms_session.reinitialize
-- into a call of these.
CREATE SCHEMA IF NOT EXISTS dbms_session;

CREATE OR REPLACE FUNCTION dbms_session.free_all_resources() RETURNS integer
LANGUAGE sql IMMUTABLE AS 'SELECT 1';
CREATE OR REPLACE FUNCTION dbms_session.reinitialize() RETURNS integer
LANGUAGE sql IMMUTABLE AS 'SELECT 2';
