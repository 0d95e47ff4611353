-- DOCUMENTS: a document's status as a value that SQL can call. DOCF_GET_STATUS is a
-- procedure (it hands back the event id too), and a function of that name and input cannot
-- stand beside it, so statements use this one.

-- The event kind of the document's newest current event; NULL when it has none (a NULL
-- document included).
CREATE OR REPLACE FUNCTION documents.docf_current_status(document_id$ numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT e.doceventkind_id FROM doc_events e
   WHERE e.document_id = document_id$ AND e.history = 0
   ORDER BY e.docevent_id DESC LIMIT 1
$$;
