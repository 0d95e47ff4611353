-- DOCUMENTS: the registered user's role, the ids of vocabulary entries by name, and an id
-- parameter as the tables' integer.

-- The registered user (the contact id); ORA-20007 when the session has none.
CREATE OR REPLACE FUNCTION documents.get_user_id() RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT documents.registered_user_id()
$$;

-- The role of the registered user (contacts.user_role), NULL when the contact has none. The
-- table is named with its schema: a temporary table of the session's own named contacts (which
-- client SQL may make) would come first in the search path.
CREATE OR REPLACE FUNCTION documents.get_role_id() RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT user_role FROM public.contacts WHERE ct_item_id = documents.registered_user_id());
END
$$;

-- The id of an entry of a vocabulary given by names (case ignored), NULL when there is none.
CREATE OR REPLACE FUNCTION documents.vocab_value_id$(vocab_name text, entry_name text)
RETURNS integer LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT min(v.value_id) FROM vocabs v JOIN vocab_vocabs vv ON vv.vocab_id = v.vocab_id
           WHERE upper(vv.vocab_name) = upper(vocab_value_id$.vocab_name)
             AND upper(v.name) = upper(vocab_value_id$.entry_name));
END
$$;

CREATE OR REPLACE FUNCTION documents.get_doceventkind_id$(event_name$ text)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT documents.vocab_value_id$('Doc_EventKind', event_name$)
$$;

-- An id parameter (NUMBER) as the integer the tables keep, NULL when it is no whole number
-- within integer's range (such an id names no row). An integer column compared with a numeric
-- is read as numeric, which no index serves: routines that look rows up by id compare with
-- this instead. Inlined by the planner, so a lookup through it keeps its index.
CREATE OR REPLACE FUNCTION documents.integer_id$(id$ numeric)
RETURNS integer LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN id$ = trunc(id$) AND id$ BETWEEN -2147483648 AND 2147483647
              THEN id$::integer END
$$;
