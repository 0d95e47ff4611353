-- Moves a password written into a card to contacts_passwords and empties the card's column:
-- a NULL one deletes the stored password, an update that leaves the column out keeps it. An
-- insert that meets a card of its key stores nothing and leaves the password on its row: that
-- insert fails or, as an upsert (ON CONFLICT), becomes an update, whose own run of this trigger
-- moves what it sets (DO UPDATE SET password = EXCLUDED.password reads it from that row), or
-- changes nothing (DO NOTHING).
CREATE OR REPLACE FUNCTION contact_password_apart() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NEW.password IS NULL THEN
    IF TG_OP = 'UPDATE' THEN
      DELETE FROM public.contacts_passwords WHERE ct_item_id = NEW.ct_item_id;
    END IF;
  ELSIF TG_OP = 'UPDATE'
        OR NOT EXISTS (SELECT 1 FROM public.contacts c WHERE c.ct_item_id = NEW.ct_item_id) THEN
    INSERT INTO public.contacts_passwords (ct_item_id, password) VALUES (NEW.ct_item_id, NEW.password)
    ON CONFLICT (ct_item_id) DO UPDATE SET password = EXCLUDED.password;
    NEW.password := NULL;
  END IF;
  RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER contact_password_apart BEFORE INSERT OR UPDATE OF password ON contacts
FOR EACH ROW EXECUTE FUNCTION contact_password_apart();

-- The login's check: whether digest is the MD5 (upper-case hexadecimal) of the contact's stored
-- password followed by handshake, taken in code page 1251 as the clients take it. False for a
-- contact without a password (anyone could compute its digest) and for a text that code page
-- cannot hold. Answers nothing else about the password. The server's guard connections' alone
-- (rights/040_guard_role.sql): asked by client SQL it would answer guesses as fast as they come.
CREATE OR REPLACE FUNCTION login_password_matches(ct_item_id$ integer, handshake text, digest text)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  stored text;
BEGIN
  SELECT p.password INTO stored FROM public.contacts_passwords p WHERE p.ct_item_id = ct_item_id$;
  IF coalesce(stored, '') = '' OR digest IS NULL THEN
    RETURN false;
  END IF;
  RETURN upper(md5(convert_to(stored || coalesce(handshake, ''), 'WIN1251'))) = digest;
EXCEPTION WHEN untranslatable_character THEN
  RETURN false;
END
$$;
