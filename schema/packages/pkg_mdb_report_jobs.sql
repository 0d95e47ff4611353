-- PKG_MDB_REPORT.RUN_JOB: runs a queued report job (report_jobs) on the calling session, for
-- the server's report job worker, which records the outcome. It registers the job's user on
-- the session, so it needs the session's registration key (key$, see documents.register_user).
--
-- The job's criteria text is the criteria block the server built ("begin
-- TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(user,2); TYPES_CRITERIES.CRITS$('name') :=
-- t_docf_criteria('name',n1,n2,'v0','v1','v2'); ... end;", quotes inside the texts doubled,
-- numbers or NULL). It is never executed: it is read against that exact pattern and the
-- criteria are stored as its assignments would store them. A text of another shape, or one
-- that names another user than the job's, fails the job (ORA-20010).
--
-- The bodies of the kinds stand for the reports the database makes, which lie outside this
-- schema: a TABLES job writes one t_report row per report query of its document (its
-- DOCQUERY-REF-REPQUERY references, TABLE_NAME their NAME field) and a QUERY job one row for
-- its query document, all rows of a run sharing one ID, SQL_STATE saying that the table was
-- not filled; HTML and FILE jobs only record that they ran. An ACCESS job writes the t_report
-- rows of its report queries too, with SQL_STATE "Таблица ожидает заполнения" and HISTORY_ID a
-- new history row (doc_reports, the report document's number and the job's criteria), which it
-- records in report_jobs: the server's job worker then fills the template's tables from the
-- queries' texts (each REPQUERY's SQL_TEXT field), sets each row's SQL_STATE to its outcome
-- and keeps the file, zlib-packed, as the history row's body. Each step leaves a line in
-- job_trace. Answers the number of t_report rows written.

-- A quoted text of the criteria text without its quotes, quotes inside undoubled; '' is NULL.
CREATE OR REPLACE FUNCTION pkg_mdb_report.unquote$(quoted text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT nullif(replace(quoted, '''''', ''''), '')
$$;

CREATE OR REPLACE FUNCTION pkg_mdb_report.number$(written text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN written = 'NULL' THEN NULL ELSE written::numeric END
$$;

-- Stores the criteria of a job criteria text on this session for user_id$ (regime 2).
CREATE OR REPLACE PROCEDURE pkg_mdb_report.restore_criteria$(criteries text, user_id$ integer, key$ text)
LANGUAGE plpgsql AS $$
DECLARE
  lit constant text := '''((?:[^'']|'''')*)''';
  num constant text := '(NULL|-?[0-9]+(?:\.[0-9]+)?(?:e[-+][0-9]+)?)';
  piece constant text := '^( TYPES_CRITERIES\.CRITS\$\(' || lit || '\) := t_docf_criteria\('
                         || lit || ',' || num || ',' || num || ',' || lit || ',' || lit || ','
                         || lit || '\);)';
  whole text[];
  part text[];
  rest text;
BEGIN
  whole := regexp_match(criteries,
    '^begin TYPES_CRITERIES\.CLEAR; documents\.REGISTER_USER\((-?[0-9]+),2\);(.*)end;$');
  IF whole IS NULL THEN
    PERFORM raise_application_error(-20010, 'Текст критериев задания не того вида');
  END IF;
  IF whole[1]::numeric IS DISTINCT FROM user_id$ THEN
    PERFORM raise_application_error(-20010,
      'Текст критериев задания называет другого пользователя: ' || whole[1]);
  END IF;
  CALL types_criteries.clear();
  PERFORM documents.register_user(user_id$, 2, key$);
  rest := whole[2];
  WHILE rest <> '' LOOP
    part := regexp_match(rest, piece);
    IF part IS NULL THEN
      PERFORM raise_application_error(-20010, 'Текст критериев задания не того вида');
    END IF;
    CALL types_criteries.crits$(pkg_mdb_report.unquote$(part[2]),
      ROW(pkg_mdb_report.unquote$(part[3]), pkg_mdb_report.number$(part[4]),
          pkg_mdb_report.number$(part[5]), pkg_mdb_report.unquote$(part[6]),
          pkg_mdb_report.unquote$(part[7]), pkg_mdb_report.unquote$(part[8]))::t_docf_criteria);
    rest := right(rest, -length(part[1]));
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION pkg_mdb_report.run_job(job$ integer, key$ text) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  j report_jobs%ROWTYPE;
  c t_docf_criteria;
  run_id numeric;
  history numeric;
  written integer := 0;
BEGIN
  SELECT * INTO j FROM report_jobs WHERE job = job$;
  IF NOT FOUND THEN
    PERFORM raise_application_error(-20010, 'Задание ' || job$ || ' не найдено');
  END IF;
  INSERT INTO job_trace (job, job_message)
  VALUES (job$, format('%s %s: запуск', j.kind, j.document_id));
  CALL pkg_mdb_report.restore_criteria$(j.criteries, j.user_id, key$);
  FOREACH c IN ARRAY types_criteries.get_criteries()::t_docf_criteria[] LOOP
    INSERT INTO job_trace (job, job_message)
    VALUES (job$, format('Критерий %s = %s', c.cr_name, coalesce(c."cr_value#0", '')));
  END LOOP;

  IF j.kind = 'ACCESS' THEN
    history := nextval('doc_reports_seq');
    INSERT INTO doc_reports (id, num_report, criteria, date)
    VALUES (history, j.document_id, types_criteries.get_criteries(), sysdate());
    UPDATE report_jobs SET history_id = history WHERE job = job$;
  END IF;
  IF j.kind = 'ACCESS' THEN
    run_id := nextval('t_report_seq');
    INSERT INTO t_report (id, doc_rep_id, ct_item_id, order_num, table_name, sql_state,
                          rep_date, history_id)
    SELECT run_id, j.document_id, j.user_id, q.order_num,
           get_simple_field(q.query_doc::integer, 'NAME'), 'Таблица ожидает заполнения', sysdate(),
           history
      FROM pkg_mdb_report.report_queries$(j.document_id) q;
    GET DIAGNOSTICS written = ROW_COUNT;
  END IF;
  IF j.kind IN ('TABLES', 'QUERY') THEN
    run_id := nextval('t_report_seq');
    INSERT INTO t_report (id, doc_rep_id, ct_item_id, order_num, table_name, sql_state,
                          rep_date, history_id)
    SELECT run_id, j.document_id, j.user_id, q.order_num, q.table_name,
           'Таблица не заполнена: отчеты строит база данных', sysdate(), NULL
      FROM (SELECT row_number() OVER (ORDER BY r.docref_id)::integer AS order_num,
                   get_simple_field(r.doctarget_id, 'NAME') AS table_name
              FROM doc_references r
             WHERE j.kind = 'TABLES'
               AND r.docsource_id = j.document_id
               AND r.docpropsource_id = get_docpropid_byname('DOCQUERY-REF-REPQUERY', 'DOCQUERY')
            UNION ALL
            SELECT 1, get_simple_field(j.document_id::integer, 'NAME')
             WHERE j.kind = 'QUERY') q;
    GET DIAGNOSTICS written = ROW_COUNT;
  END IF;
  INSERT INTO job_trace (job, job_message)
  VALUES (job$, format('%s %s: выполнено, таблиц %s', j.kind, j.document_id, written));
  RETURN written;
END $$;

-- The report queries of an Access report document: the documents it references through its
-- own kind's property DOCQUERY-REF-REPQUERY, in reference order.
CREATE OR REPLACE FUNCTION pkg_mdb_report.report_queries$(doc$ numeric)
RETURNS TABLE (order_num integer, query_doc numeric)
LANGUAGE sql STABLE AS $$
  SELECT row_number() OVER (ORDER BY r.docref_id)::integer, r.doctarget_id
    FROM doc_references r
    JOIN documents_tree d ON d.document_id = r.docsource_id
    JOIN doc_kind_properties p ON p.docprop_id = r.docpropsource_id AND p.dockind_id = d.dockind_id
   WHERE r.docsource_id = doc$ AND upper(p.docprop_descr) = 'DOCQUERY-REF-REPQUERY'
   ORDER BY r.docref_id
$$;

-- The tables an ACCESS job's worker fills, in RUN_JOB's order: each report query's table name
-- and query text (its SQL_TEXT field), the history row and the template of the job.
CREATE OR REPLACE FUNCTION pkg_mdb_report.access_tables$(job$ integer)
RETURNS TABLE (order_num integer, table_name text, query_text text, history_id numeric,
               template_id numeric)
LANGUAGE sql STABLE AS $$
  SELECT q.order_num, get_simple_field(q.query_doc::integer, 'NAME'),
         get_simple_field(q.query_doc::integer, 'SQL_TEXT'), j.history_id, j.template_id
    FROM report_jobs j, pkg_mdb_report.report_queries$(j.document_id) q
   WHERE j.job = job$ AND j.kind = 'ACCESS'
   ORDER BY q.order_num
$$;
