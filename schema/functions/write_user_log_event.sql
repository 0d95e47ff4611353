-- One audit row of a client's registration, in the caller's transaction (the caller commits).
-- A procedure, called with CALL: a function called from a SELECT would run outside the
-- session's transaction.
CREATE OR REPLACE PROCEDURE write_user_log_event(
  ulog_id$ integer,
  ct_item_id$ integer,
  sid$ integer,
  action_name$ text,
  object_name$ text,
  document_id$ integer)
LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO user_log_events (ulog_id, ct_item_id, sid, event_start_date, action_name, object_name, document_id)
  VALUES (ulog_id$, ct_item_id$, sid$, sysdate(), action_name$, object_name$, document_id$);
END
$$;
