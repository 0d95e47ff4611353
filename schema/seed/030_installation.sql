-- The installation record: the schema's version is the client version the server expects.
INSERT INTO installation (schema_version, dbname, org) VALUES
  ('6.5.5.7', 'Локальная база', 'Организация');
