-- An acknowledged message leaves the current events with history NULL (neither 0, current,
-- nor a number of a past event): the message count and list no longer see it. An event moved
-- away by a copy keeps settled NULL.
ALTER TABLE doc_events ALTER COLUMN history DROP NOT NULL;
ALTER TABLE doc_events ALTER COLUMN settled DROP NOT NULL;
