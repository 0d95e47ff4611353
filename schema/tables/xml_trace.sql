-- The protocol of XML exchanges and the staging of incoming XML texts: a staging row holds
-- the text in xml_message under a name in xml_root (xml_mode 0); the loaders file their
-- protocol rows under the job number xml_job_num.
CREATE TABLE xml_trace (
  xml_root text,
  xml_mode integer,
  xml_message text,
  xml_path text,
  xml_timestamp timestamp(0) DEFAULT localtimestamp(0),
  xml_job_num integer);
CREATE INDEX xml_trace_root ON xml_trace (xml_root);
CREATE INDEX xml_trace_job ON xml_trace (xml_job_num, xml_timestamp);
