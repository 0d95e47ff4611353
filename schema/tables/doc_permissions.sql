-- Permission modifiers of a role (userrole_id) or a contact (ct_item_id) on a folder
-- (docfolder_id) or a document (document_id): bits allowed and bits denied. The access
-- lists of query documents write perm_type 0 and effective = allow.
CREATE TABLE doc_permissions (
  document_id integer,
  docfolder_id integer,
  ct_item_id integer,
  userrole_id integer,
  allow integer NOT NULL DEFAULT 0,
  deny integer NOT NULL DEFAULT 0,
  perm_type integer NOT NULL DEFAULT 0,
  effective integer);
-- The modifiers of a folder and of a document: the permission walks look them up for every
-- row of a list.
CREATE INDEX doc_permissions_folder ON doc_permissions (docfolder_id);
CREATE INDEX doc_permissions_document ON doc_permissions (document_id);
-- A contact's and a role's own modifiers of documents: the search finds through them the
-- documents that their modifiers let a user see in folders the user may not see.
CREATE INDEX doc_permissions_contact_documents ON doc_permissions (ct_item_id) WHERE document_id IS NOT NULL;
CREATE INDEX doc_permissions_role_documents ON doc_permissions (userrole_id) WHERE document_id IS NOT NULL;
