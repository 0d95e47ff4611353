-- The logins known at a peer address: a contact that gave its right password from an address,
-- with the time of its last one there, so that other logins' wrong passwords from that address
-- do not hold it back, across the server's restarts (server/core/known_login_store). Only the
-- guard's role reads and writes it (rights/040_guard_role.sql), on the server's guard sessions:
-- a client's SQL could else make its own login known anywhere. The server keeps it bounded:
-- at most 10,000 pairs, 16 addresses a contact, none past KnownLoginDays.
CREATE TABLE IF NOT EXISTS known_logins (
  -- No key to contacts: writing one would take a lock on the card that a client's lock of
  -- contacts holds up, and every login would wait on it. A deleted contact's pairs are never
  -- matched again (ids are not reused) and go with their age.
  ct_item_id integer NOT NULL,
  address text NOT NULL,            -- the connection's peer address, never a client's claim
  last_success timestamptz NOT NULL,
  PRIMARY KEY (ct_item_id, address));

CREATE INDEX IF NOT EXISTS known_logins_last_success ON known_logins (last_success);
