-- The installation record: one row naming the schema's version (which the clients' version
-- must match), the database's display name and the organisation that runs it.
CREATE TABLE installation (
  id integer PRIMARY KEY DEFAULT 1 CHECK (id = 1),
  schema_version text NOT NULL,
  dbname text,
  org text);
