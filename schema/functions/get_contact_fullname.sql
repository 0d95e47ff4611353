-- The full name of a contact: the display names from the top of its branch of the contacts
-- tree down to the contact, joined with " / "; NULL for an unknown contact. (PL/pgSQL: its
-- body is resolved when called, after get_department_fullname, which loads later, exists.)
CREATE OR REPLACE FUNCTION get_contact_fullname(p_ct_item_id integer) RETURNS text
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN get_department_fullname(p_ct_item_id);
END $$;
