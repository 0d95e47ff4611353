-- The resources that belong to a process resource group (pg_id). A row goes with its resource
-- and with its group (the keys are added in resources.sql and process_groupresources.sql,
-- which load after this file).
CREATE TABLE group_resources (
  pg_id integer NOT NULL,
  rs_id integer NOT NULL);
CREATE INDEX group_resources_group ON group_resources (pg_id);
CREATE INDEX group_resources_resource ON group_resources (rs_id);
