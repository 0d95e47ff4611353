-- The attributes of a document event as the documents object shows them: those of the event
-- itself, or of the send event before it when the event is a 'received' one. One row: the
-- document, its content type and description, the kind's code and 'Doc_Kind' value, the
-- folder and its path, the event user's display name and full name in the contacts tree, the
-- event's date, the latest date of a 'modified' or 'renamed' event that follows it, and the
-- event user. Fails (ORA-01403) for an unknown event, as reading it into variables does.
CREATE OR REPLACE FUNCTION get_document_info(p_docevent_id integer)
RETURNS TABLE (document_id integer, doc_content_type text, doc_descr text, dockind_id integer,
               doc_kind text, docfolder_id integer, doc_folder text, contact text, client text,
               create_date timestamp, lastedit_date timestamp, contact_id integer)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  described integer;
BEGIN
  SELECT CASE WHEN ev.doceventkind_id = get_doceventkind_id('received') THEN ev.previous_event
              ELSE ev.docevent_id END
    INTO described
    FROM doc_events ev WHERE ev.docevent_id = p_docevent_id;
  RETURN QUERY
  SELECT e.document_id,
         get_vocab_value_by_valueid(get_vocab_id('Doc_ContentType'), d.doc_content_type),
         d.doc_descr,
         get_vocab_code_by_valueid(get_vocab_id('Doc_Kind'), e.dockind_id),
         get_vocab_value_by_valueid(get_vocab_id('Doc_Kind'), e.dockind_id),
         e.docfolder_id,
         get_folders_path(e.docfolder_id),
         u.display,
         get_department_fullname(e.event_user),
         e.event_date,
         (SELECT max(m.event_date) FROM doc_events m
           WHERE m.previous_event = e.docevent_id
             AND m.doceventkind_id IN (get_doceventkind_id('modified'),
                                       get_doceventkind_id('renamed'))),
         e.event_user
    FROM doc_events e
    JOIN documents_tree d ON d.document_id = e.document_id
    LEFT JOIN clients_tree u ON u.ct_item_id = e.event_user
   WHERE e.docevent_id = described;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01403: no data found';
  END IF;
END
$$;
