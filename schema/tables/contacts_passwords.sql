-- The users' stored passwords, apart from their cards: only the schema's owner reads or
-- writes this table, so that no statement of the server's role (client SQL among them)
-- returns a password. The card's own password column stays for the shape of contacts and is
-- always empty: a password written there (by the owner: the server's role may not write the
-- column) moves here at once, and NULL deletes the stored one (functions/contact_password.sql).
CREATE TABLE IF NOT EXISTS contacts_passwords (
  ct_item_id integer PRIMARY KEY REFERENCES contacts (ct_item_id) ON DELETE CASCADE
    DEFERRABLE INITIALLY DEFERRED,
  password text NOT NULL);
