-- The tables a table report job made: one row per report table, all rows of one run sharing
-- ID (from t_report_seq); CT_ITEM_ID the user the job ran for.
CREATE SEQUENCE t_report_seq;
CREATE TABLE t_report (
  id numeric NOT NULL,
  doc_rep_id numeric NOT NULL,
  ct_item_id numeric NOT NULL,
  order_num integer,
  table_name text,
  sql_state text,
  rep_date oracle.date,
  history_id numeric);
CREATE INDEX t_report_run ON t_report (doc_rep_id, ct_item_id, id);
