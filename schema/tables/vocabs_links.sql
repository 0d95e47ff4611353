-- Links between the entries of two vocabularies: value1_id's entry (of the first) points at
-- value2_id's (of the second).
CREATE TABLE vocabs_links (
  value1_id integer NOT NULL,
  value2_id integer NOT NULL,
  PRIMARY KEY (value1_id, value2_id));
