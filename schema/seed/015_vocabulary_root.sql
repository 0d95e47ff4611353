-- The root of every vocabulary tree (value_id 0, of no vocabulary, parent -1): a tree read from the root
-- starts here and goes on with the entries of the vocabulary asked for.
INSERT INTO vocabs (vocab_id, value_id, code, parent, name, value) VALUES (0, 0, 0, -1, NULL, NULL);
