-- Documents put into report folders (the kernel's folders of kind 1 and above): a report or
-- query document may sit in several folders at once, so the placement is a row of its own
-- rather than a document event.
CREATE TABLE doc_folder_documents (
  docfolder_id integer NOT NULL,
  document_id integer NOT NULL,
  PRIMARY KEY (docfolder_id, document_id));
CREATE INDEX doc_folder_documents_document ON doc_folder_documents (document_id);
