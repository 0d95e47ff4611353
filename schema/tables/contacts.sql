-- The cards of the contacts (items of kind 3 of clients_tree, which make and drop them), and
-- the users among them: login, stored password, role (a value of the vocabulary
-- 'Contact_Role'; NULL: not a user) and the Windows account that may vouch for them. The
-- password is kept as the user set it: the login check hashes it together with each login's
-- challenge, so no one-way form of it can serve.
CREATE TABLE contacts (
  ct_item_id integer PRIMARY KEY REFERENCES clients_tree (ct_item_id) ON DELETE CASCADE,
  login text,
  password text,
  user_role integer,
  winlogon integer NOT NULL DEFAULT 0,  -- 1: the Windows account below may vouch for the user
  winuser text,
  windomain text,
  last_name text,
  first_name text,
  middle_name text,
  sex integer CHECK (sex BETWEEN 0 AND 255),  -- travels as a byte
  birthday date);
-- Logins are looked up without regard to case, so they must differ in more than case. A
-- deleted user who keeps its history keeps its login marked '<удален>' and cut to 20
-- characters, in which two such users may meet: marked logins are left out.
CREATE UNIQUE INDEX contacts_login ON contacts (upper(login)) WHERE login NOT LIKE '<удален>%';
-- The login's look-ups, by login and by Windows account, whatever the case and whether marked
-- or not: the unique index above leaves the marked logins out, so no look-up could use it.
CREATE INDEX contacts_login_lookup ON contacts (upper(login));
CREATE INDEX contacts_windows_account ON contacts (upper(winuser), upper(windomain));
