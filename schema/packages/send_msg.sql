-- SEND_MSG: messages to contacts. A message is a document (doc_name the subject, doc_descr
-- the text, special its kind: "SMS" or "*ADM") with a 'sent' event of the sender (history 1
-- and settled 1: the sender's sent list leaves it out) and, after it, one current 'received'
-- event per recipient, so that the inbox shows who sent it; answers the number of recipients.
CREATE SCHEMA send_msg;

CREATE OR REPLACE FUNCTION send_msg.sendmail_sms(
    sender$ numeric, recipients$ t_number_list, subject$ text, message$ text,
    special$ text)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
  doc integer;
  sent integer;
  received numeric := documents.get_doceventkind_id$('received');
BEGIN
  INSERT INTO documents_tree (parent, doc_name, doc_descr, special)
  VALUES (0, subject$, message$, special$) RETURNING document_id INTO doc;
  INSERT INTO doc_events (doceventkind_id, document_id, event_user, settled, history)
  VALUES (documents.get_doceventkind_id$('sent'), doc, sender$, 1, 1)
  RETURNING docevent_id INTO sent;
  INSERT INTO doc_events (previous_event, doceventkind_id, document_id, event_user, settled,
                          history)
  SELECT sent, received, doc, r, 0, 0 FROM unnest(recipients$) r;
  RETURN coalesce(cardinality(recipients$), 0);
END $$;
