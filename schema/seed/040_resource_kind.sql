-- The document kind of the resource directory: its properties' view paths name the views of
-- the resource fields.
INSERT INTO vocabs (vocab_id, value_id, code, parent, name, value) VALUES
  (904, 3870, 3870, 0, 'Ресурсы', 'RESOURCE$');
