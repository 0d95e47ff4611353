-- What the resources object relies on: the root of the resource trees (rs_id 0, no parent),
-- the unit -1 without a name that a new parameter points at until the client gives it one
-- (the unit lists show only units above 0), and the vocabulary of the parameters' permitted
-- values.
INSERT INTO resources (rs_id, rs_parent, name, enterprise_group, descr) VALUES
  (0, NULL, 'Корень', 0, 'ROOT');

INSERT INTO measuring_unit (mu_id, mu_name, pattern, parent, mu_descr) VALUES
  (-1, NULL, NULL, 0, NULL);

INSERT INTO vocab_vocabs (vocab_id, vocab_name) VALUES
  (908, 'Res_values');
