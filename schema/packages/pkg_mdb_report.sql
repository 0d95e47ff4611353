-- PKG_MDB_REPORT: report jobs, report files and the report history.
-- A job function queues a job for the registered user: a row of report_jobs, which the
-- server's report job worker runs (RUN_JOB), and its line in job_running, which the job
-- statistics read; it answers the job number (ERRM NULL). Both rows are part of the caller's
-- transaction: the server commits it once the function answered.
-- Report files (Access databases) are filled by the server's process, not by this database:
-- CREATE_REPORT names the file and answers 1, and the server fills the template there;
-- CREATE_REPORT_JOB queues an ACCESS job, whose tables the server's job worker fills. (Oracle functions with OUT parameters:
-- procedures whose "return" carries the value.)
CREATE SCHEMA IF NOT EXISTS pkg_mdb_report;

CREATE OR REPLACE FUNCTION pkg_mdb_report.queue$(kind text, document_id numeric, criteries text)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
  job integer := nextval('job_seq');
BEGIN
  INSERT INTO report_jobs (job, kind, document_id, user_id, criteries)
  VALUES (job, kind, document_id, documents.registered_user_id(), criteries);
  INSERT INTO job_running (job, job_message)
  VALUES (job, format('%s %s поставлен в очередь (%s)', kind, document_id,
                      coalesce(length(criteries), 0)));
  RETURN job;
END $$;

CREATE OR REPLACE PROCEDURE pkg_mdb_report.create_file_job(
    document_id_report$ numeric, criteries text, OUT errm text,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  "return" := pkg_mdb_report.queue$('FILE', document_id_report$::numeric, criteries);
END $$;

CREATE OR REPLACE PROCEDURE pkg_mdb_report.create_html_job(
    document_id_report$ numeric, criteries text, OUT errm text,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  "return" := pkg_mdb_report.queue$('HTML', document_id_report$::numeric, criteries);
END $$;

CREATE OR REPLACE PROCEDURE pkg_mdb_report.create_tables_job(
    document_id_report$ numeric, criteries text, OUT errm text,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  "return" := pkg_mdb_report.queue$('TABLES', document_id_report$::numeric, criteries);
END $$;

CREATE OR REPLACE PROCEDURE pkg_mdb_report.create_tables_query_job(
    document_id_query$ numeric, criteries text, OUT errm text,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  "return" := pkg_mdb_report.queue$('QUERY', document_id_query$::numeric, criteries);
END $$;

-- An Access job: queued with its template (DOCUMENT_ID$, the stored file); RUN_JOB lists its
-- tables and the server's job worker fills the template from their queries. ORA_DIR comes back
-- as given.
CREATE OR REPLACE PROCEDURE pkg_mdb_report.create_report_job(
    document_id$ numeric, document_id_report$ numeric, INOUT ora_dir text,
    criteries text, OUT errm text, OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  "return" := pkg_mdb_report.queue$('ACCESS', document_id_report$::numeric, criteries);
  UPDATE report_jobs SET template_id = document_id$ WHERE job = "return";
END $$;

-- An Access report file: named here, unique to the call, with the answer 1 (made by the
-- server): the server fills template DOCUMENT_ID$ from the query list it handed over, in its
-- memory, and hands the filled file over without writing it. ORA_DIR comes back as given. A
-- database that makes the file itself answers 0.
CREATE SEQUENCE IF NOT EXISTS mdb_report_file_seq;
CREATE OR REPLACE PROCEDURE pkg_mdb_report.create_report(
    document_id$ numeric, query t_query_rep_list, INOUT ora_dir text, OUT file text,
    OUT errm text, OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  file := 'report_' || document_id$ || '_' || nextval('mdb_report_file_seq') || '.mdb';
  "return" := 1;
END $$;

-- The report history: a report's criteria and date, and its body (zlib-packed) written by the
-- server afterwards. Here rather than in tables/, since its criteria column is an object type.
CREATE SEQUENCE IF NOT EXISTS doc_reports_seq;
CREATE TABLE IF NOT EXISTS doc_reports (
  id numeric PRIMARY KEY,
  num_report numeric,
  criteria t_docf_criteries,
  date oracle.date,
  lob bytea);

-- A history row of report num_report with the criteria and the date; answers its id.
CREATE OR REPLACE PROCEDURE pkg_mdb_report.ins_report(
    num_report numeric, criteries$ t_docf_criteries, date$ oracle.date, OUT errm text,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  "return" := nextval('doc_reports_seq');
  INSERT INTO doc_reports (id, num_report, criteria, date)
  VALUES ("return", ins_report.num_report, criteries$, date$);
END $$;
