-- Users among the contacts: login, stored password, role (a value of the vocabulary
-- 'Contact_Role') and the Windows account that may vouch for them. The password is kept as
-- the user set it: the login check hashes it together with each login's challenge, so no
-- one-way form of it can serve.
CREATE TABLE contacts (
  ct_item_id integer PRIMARY KEY,
  login text,
  password text,
  user_role integer,
  winlogon integer NOT NULL DEFAULT 0,  -- 1: the Windows account below may vouch for the user
  winuser text,
  windomain text,
  last_name text,
  first_name text,
  middle_name text);
-- Logins are looked up without regard to case, so they must differ in more than case.
CREATE UNIQUE INDEX contacts_login ON contacts (upper(login));
