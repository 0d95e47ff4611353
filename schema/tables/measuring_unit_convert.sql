-- The conversion rules between measurement units: one rule per ordered pair, the two rates as
-- the client gave them. A rule goes with either of its units.
CREATE TABLE measuring_unit_convert (
  mu_id_from integer NOT NULL REFERENCES measuring_unit (mu_id) ON DELETE CASCADE,
  mu_id_to integer NOT NULL REFERENCES measuring_unit (mu_id) ON DELETE CASCADE,
  rate_from double precision,
  rate_to double precision,
  PRIMARY KEY (mu_id_from, mu_id_to));
CREATE INDEX measuring_unit_convert_to ON measuring_unit_convert (mu_id_to);
