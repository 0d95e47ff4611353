-- The resources that belong to a process resource group (pg_id). A row goes with its resource
-- (the key is added in resources.sql, which loads after this file).
CREATE TABLE group_resources (
  pg_id integer NOT NULL,
  rs_id integer NOT NULL);
CREATE INDEX group_resources_group ON group_resources (pg_id);
CREATE INDEX group_resources_resource ON group_resources (rs_id);
