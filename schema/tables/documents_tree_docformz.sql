-- The formalized document a document belongs to (the message list shows it). Added apart
-- from documents_tree.sql so that the table's other owners need not change its CREATE TABLE.
ALTER TABLE documents_tree ADD COLUMN IF NOT EXISTS docformz_id integer;
