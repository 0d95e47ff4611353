-- PKG_MDB_REPORT.GET_REPORT: a report's stored body from the history (doc_reports).
-- The newest row of report num_report whose criteria equal criteries$ (as GET_CRITERIES
-- gives them: ordered by name, which is how INS_REPORT stored them): result 0 with its date
-- and body (NULL when none was written). None: result 1, ERRM "Отчет в архиве не найден",
-- date and body NULL. A report number that is NULL or below 1 fails with ORA-20010.
CREATE OR REPLACE PROCEDURE pkg_mdb_report.get_report(
    num_report numeric, criteries$ t_docf_criteries, OUT date$ oracle.date, OUT lob bytea,
    OUT errm text, OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  IF num_report IS NULL OR num_report < 1 THEN
    PERFORM raise_application_error(-20010, 'Неверный номер отчета ' || coalesce(num_report::text, 'NULL'));
  END IF;
  SELECT r.date, r.lob INTO date$, lob
    FROM doc_reports r
   WHERE r.num_report = get_report.num_report
     AND r.criteria IS NOT DISTINCT FROM coalesce(criteries$, '{}')::t_docf_criteries
   ORDER BY r.date DESC, r.id DESC
   LIMIT 1;
  IF NOT FOUND THEN
    errm := 'Отчет в архиве не найден';
    "return" := 1;
    RETURN;
  END IF;
  "return" := 0;
END $$;
