-- The user manager's UpdateContact: writes a contact's card with its login, role, Windows
-- logon and password, which the server's role may not write itself (so that no client SQL
-- makes itself an administrator, takes another user's login or sets a password). Only the
-- server's guard connections may call it (rights/040_guard_role.sql), with caller$ the
-- registered user as the server's registry of connected clients knows it; what the caller may
-- write is read from its card as stored now: the administrators' role (847) writes any card,
-- any other user only its own, with the role and login stored on it; else ORA-20042 and
-- nothing changes. user_role$ NULL makes the contact no user (login and password go too);
-- keep_password$ keeps the stored password.
CREATE OR REPLACE FUNCTION write_contact_card(
    caller$ integer, ct_item_id$ integer, first_name$ text, middle_name$ text, last_name$ text,
    sex$ integer, birthday$ date, login$ text, user_role$ integer, winlogon$ integer,
    winuser$ text, windomain$ text, password$ text, keep_password$ boolean) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  own public.contacts%ROWTYPE;
BEGIN
  SELECT * INTO own FROM public.contacts c WHERE c.ct_item_id = caller$;
  IF own.user_role IS DISTINCT FROM 847
     AND (caller$ IS NULL OR ct_item_id$ IS DISTINCT FROM caller$ OR user_role$ IS NULL
          OR user_role$ IS DISTINCT FROM own.user_role
          OR coalesce(login$, '') <> coalesce(own.login, '')) THEN
    RAISE EXCEPTION 'ORA-20042: нет прав на изменение чужой учётной записи';
  END IF;
  UPDATE public.contacts c
     SET first_name = first_name$, middle_name = middle_name$, last_name = last_name$,
         sex = sex$, birthday = birthday$, login = login$, user_role = user_role$,
         winlogon = winlogon$, winuser = winuser$, windomain = windomain$
   WHERE c.ct_item_id = ct_item_id$;
  IF user_role$ IS NULL OR NOT coalesce(keep_password$, false) THEN
    UPDATE public.contacts c SET password = CASE WHEN user_role$ IS NULL THEN NULL ELSE password$ END
     WHERE c.ct_item_id = ct_item_id$;
  END IF;
END
$$;
