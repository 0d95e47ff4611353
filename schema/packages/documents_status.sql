-- DOCUMENTS: a document's status as a value that SQL can call. DOCF_GET_STATUS is a
-- procedure (it hands back the event id too), and a function of that name and input cannot
-- stand beside it, so statements use this one.

-- The event kind of the document's newest current event; NULL when it has none (a NULL
-- document included). The id is matched as an integer, so that the index serves: statements
-- call this once a row.
CREATE OR REPLACE FUNCTION documents.docf_current_status(document_id$ numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT e.doceventkind_id FROM doc_events e
   WHERE e.document_id = documents.integer_id$(document_id$) AND e.history = 0
   ORDER BY e.docevent_id DESC LIMIT 1
$$;

-- What a search's document list shows of a status: the 'Doc_EventKind' entry's name and its
-- description (value); NULL for an id that is none.
CREATE OR REPLACE FUNCTION documents.get_status_name(doceventkind_id$ numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT min(v.name) FROM vocabs v JOIN vocab_vocabs vv ON vv.vocab_id = v.vocab_id
   WHERE upper(vv.vocab_name) = 'DOC_EVENTKIND' AND v.value_id = doceventkind_id$
$$;

CREATE OR REPLACE FUNCTION documents.get_status_descr(doceventkind_id$ numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT min(v.value) FROM vocabs v JOIN vocab_vocabs vv ON vv.vocab_id = v.vocab_id
   WHERE upper(vv.vocab_name) = 'DOC_EVENTKIND' AND v.value_id = doceventkind_id$
$$;

-- The full name of the user who gave the status.
CREATE OR REPLACE FUNCTION documents.get_status_owner(event_user$ numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT get_contact_fullname(event_user$::integer)
$$;
