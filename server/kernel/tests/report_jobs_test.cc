// The kernel's report jobs over IIOP with the server's report job worker running: the Start
// operations queue and commit a job on "Reports" and the worker runs it; the tables of a table
// report's newest run; the report history read and written; the one-shot SQL table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/jet/tests/jet_fixture.h"
#include "platform/testing/test_database.h"
#include "server/core/settings/pack_stream.h"
#include "server/core/tables/any_array.h"
#include "server/immediate_reports/tests/report_routines.h"
#include "server/kernel/tests/kernel_control.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::kernel {
namespace {

using immediate_reports::testing::Criteria;
using remote::IKernel;
using testing::IKernelControl;
using testing::KernelServer;
using testing::TableRows;
using Rows = std::vector<std::string>;

enum class Job { kAccess, kFile, kHtml, kTables, kQuery };

// A report document (kind DOCQUERY) whose two report queries (kind REPQUERY) name the tables
// TAB_A and TAB_B, the second with output kind 3; a query document of its own.
constexpr int32_t kReport = 46100, kQueryA = 46101, kQueryB = 46102, kQueryAlone = 46103;
const char* const kFixture[] = {
    "insert into vocabs (value_id, vocab_id, name, value) values"
    " (46001, get_vocab_id('Doc_Kind'), 'Отчет', 'DOCQUERY'),"
    " (46002, get_vocab_id('Doc_Kind'), 'Запрос отчета', 'REPQUERY')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr) values"
    " (46011, 46001, 'DOCQUERY-REF-REPQUERY'), (46012, 46002, 'NAME'),"
    " (46013, 46002, 'OUTPUT_TYPE')",
    "insert into documents_tree (document_id, dockind_id, doc_name) values"
    " (46100, 46001, 'Отчет'), (46101, 46002, 'A'), (46102, 46002, 'B'), (46103, 46002, 'C')",
    "insert into doc_properties (document_id, docprop_id, doc_prop_value) values"
    " (46101, 46012, 'TAB_A'), (46102, 46012, 'TAB_B'), (46102, 46013, '3'),"
    " (46103, 46012, 'TAB_C')",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
    " (46100, 46011, 46101), (46100, 46011, 46102)",
    // The Access report document of the shared fixture (kind REPORTS, template in RMDB) with three
    // report queries through its own DOCQUERY-REF-REPQUERY, their texts in SQL_TEXT: one that
    // fills Report, one with a column Итоги has no field for, one naming no table of the file.
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr) values"
    " (46021, 24701, 'DOCQUERY-REF-REPQUERY'), (46014, 46002, 'SQL_TEXT')",
    "insert into documents_tree (document_id, dockind_id, doc_name) values"
    " (46104, 46002, 'R'), (46105, 46002, 'I'), (46106, 46002, 'N')",
    "insert into doc_properties (document_id, docprop_id, doc_prop_value) values"
    " (46104, 46012, 'Report'), (46104, 46014, 'select (rep_test_crit(''A'')).\"cr_value#0\" || '' '' || g"
    " as name, g as cnt from generate_series(1, 3) g'),"
    " (46105, 46012, 'Итоги'), (46105, 46014, 'select 1 as nothing'),"
    " (46106, 46012, 'Нет'), (46106, 46014, 'select 1 as x')",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
    " (24721, 46021, 46104), (24721, 46021, 46105), (24721, 46021, 46106)",
    "create table rep_jobs_probe (n integer)",
    "insert into rep_jobs_probe values (1)",
};

class ReportJobsTest : public testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() {
    KernelServer& server = KernelServer::Get();
    static bool installed = false;  // once for both suites
    if (!installed) {
      immediate_reports::testing::InstallAccessReportFixture([&](const std::string& sql) { server.Run(sql); });
      for (const char* sql : kFixture) server.Run(sql);
      installed = true;
    }
    for (const std::string& sql : immediate_reports::testing::ReportRoutines()) server.Run(sql);
  }

  void SetUp() override {
    LoggedInTest::SetUp();
    user_ = Run("select ct_item_id from contacts where login = 'admin'");
  }

  int32_t StartJob(Job job, int32_t document, const Variant& crit, std::string& emsg) {
    int32_t rc = 1;
    switch (job) {
      case Job::kAccess:
        kernel_->Call<&IKernel::StartRepBySqlAccess>(document, crit, emsg, rc);
        break;
      case Job::kFile:
        kernel_->Call<&IKernel::StartRepByFile>(document, crit, emsg, rc);
        break;
      case Job::kHtml:
        kernel_->Call<&IKernel::StartRepByHTML>(document, crit, emsg, rc);
        break;
      case Job::kTables:
        kernel_->Call<&IKernel::StartRepBySqlTable>(document, crit, emsg, rc);
        break;
      case Job::kQuery:
        kernel_->Call<&IKernel::StartQueryBySqlTable>(document, crit, emsg, rc);
        break;
    }
    return rc;
  }
  Rows ReportTables(int32_t report, const std::string& user, bool access = false) {
    Variant list;
    std::string emsg = "old";
    int32_t rc = 1;
    if (access) {
      kernel_->Call<&IKernel::GetAccessFromTable>(report, std::stoi(user), list, emsg, rc);
      EXPECT_EQ(emsg, "");
    } else {
      kernel_->Call<&IKernel::GetReportFromTable>(report, std::stoi(user), list, rc);
    }
    EXPECT_EQ(rc, 0);
    return list.IsEmpty() ? Rows{"<empty>"} : TableRows(list);
  }

  std::string LastJob() { return Run("select coalesce(max(job), 0) from report_jobs"); }
  // Waits for job `job` to end; its state.
  std::string Ended(const std::string& job) {
    for (int i = 0; i < 400; ++i) {
      const std::string state = Run("select state from report_jobs where job = " + job);
      if (state == "done" || state == "failed") return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "still " + Run("select state from report_jobs where job = " + job);
  }
  Rows JobLines(const std::string& job) {
    Variant list;
    int32_t res = 1;
    kernel_->Call<&IKernel::DocFGetJobStatistic>(std::stoi(job), list, res);
    Rows lines;
    if (res != 0) return lines;
    for (const std::string& row : TableRows(list)) lines.push_back(row.substr(row.rfind('|') + 1));
    std::sort(lines.begin(), lines.end());  // lines of one second come by their text
    return lines;
  }
  int Audits(const std::string& action, const std::string& detail) {
    return std::stoi(Run("select count(*) from user_log_events where action_name = '" + action +
                         "' and object_name = '" + detail + "' and ulog_id = (select max(ulog_id)"
                         " from user_log where usernum = " + std::to_string(usernum_) + ")"));
  }
  std::vector<std::string> Protocol() const {
    return testing::LogLines(testing::ProtocolFile(server_.Db(), usernum_));
  }
  bool ProtocolEnds(char mark, const std::string& text) const {
    return testing::HasLineEnding(Protocol(), mark, text);
  }
  int32_t ReportsSid() {
    int32_t sid = 0;
    server_.Control().Call<&IKernelControl::Sid>(usernum_, "Reports", sid);
    return sid;
  }
  // The state of the client's "Reports" backend: "idle" once a call left nothing pending.
  std::string ReportsState() {
    return Run("select state from pg_stat_activity where pid = " + std::to_string(ReportsSid()));
  }

  std::string user_;
};

TEST_F(ReportJobsTest, TableJobIsQueuedCommittedAndRunByTheWorker) {
  std::string emsg = "old";
  const Variant crit = Criteria({{7, "A", "1", "", "O'Brien", "", ""},
                                 {0, "B", "", "2.5", "x'); delete from rep_jobs_probe; --", "", ""}});
  ASSERT_EQ(StartJob(Job::kTables, kReport, crit, emsg), 0);
  EXPECT_EQ(emsg, "");
  // Seen from another connection: committed; "Reports" kept with nothing pending; the audit
  // row kept.
  const std::string job = LastJob();
  EXPECT_EQ(Run("select kind || ' ' || document_id || ' ' || user_id from report_jobs"
                " where job = " + job),
            "TABLES 46100 " + user_);
  EXPECT_EQ(ReportsState(), "idle");
  EXPECT_EQ(Audits("Запуск отчета Table", "46100"), 1);
  for (const char* line : {"Выполнено: Table отчет.Инициализация.7", "Start Table отчет.Запуск",
                           "Выполнено: Table отчет.Успешная постановка в очередь"}) {
    EXPECT_TRUE(ProtocolEnds('?', line)) << line;
  }

  ASSERT_EQ(Ended(job), "done");
  // The criteria reached the job as they were; none of them ran.
  const Rows lines = JobLines(job);
  Rows expected = {"TABLES 46100: запуск", "Критерий A = O'Brien",
                   "Критерий B = x'); delete from rep_jobs_probe; --",
                   "TABLES 46100: выполнено, таблиц 2"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(Run("select count(*) from rep_jobs_probe"), "1");
  EXPECT_EQ(Run("select count(*) from job_running where job = " + job), "0");

  const std::string state = "Таблица не заполнена: отчеты строит база данных";
  EXPECT_EQ(ReportTables(kReport, user_),
            (Rows{"1|TAB_A|" + state + "|0|1", "2|TAB_B|" + state + "|0|3"}));
  EXPECT_EQ(ReportTables(kReport, user_, true), (Rows{"1|TAB_A|" + state, "2|TAB_B|" + state}));
}

TEST_F(ReportJobsTest, QueryHtmlAndFileJobsAreQueuedAndRun) {
  struct Case {
    Job job;
    int32_t document;
    const char* kind;
    const char* end_line;
    const char* audit;
  } cases[] = {
      {Job::kQuery, kQueryAlone, "QUERY", "Table отчет.Успешная постановка в очередь",
       "Запуск отчета Query"},
      {Job::kHtml, kReport, "HTML", "HTML_JOB отчет.Успешная постановка в очередь",
       "Запуск отчета HTML_JOB"},
      {Job::kFile, kReport, "FILE", "Файл отчет.Успешная постановка в очередь",
       "Запуск отчета в файл"},
  };
  int32_t reports_sid = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string emsg = "old";
    const std::string before = LastJob();
    ASSERT_EQ(StartJob(c.job, c.document, Criteria({{9, "A", "", "", "v", "", ""}}), emsg), 0);
    EXPECT_EQ(emsg, "");
    const std::string job = LastJob();
    ASSERT_NE(job, before);
    EXPECT_EQ(Run("select kind from report_jobs where job = " + job), c.kind);
    EXPECT_TRUE(ProtocolEnds('?', std::string("Выполнено: ") + c.end_line));
    EXPECT_EQ(Audits(c.audit, std::to_string(c.document)), 1);
    EXPECT_EQ(Ended(job), "done");
    // One backend for all the client's jobs: none is logged on for a call.
    if (reports_sid == -1) reports_sid = ReportsSid();
    EXPECT_EQ(ReportsSid(), reports_sid);
    EXPECT_EQ(ReportsState(), "idle");
  }
  EXPECT_EQ(ReportTables(kQueryAlone, user_),
            Rows{"1|TAB_C|Таблица не заполнена: отчеты строит база данных|0|1"});
}

TEST_F(ReportJobsTest, StartAnswersWhileTheWorkerRunsALongJob) {
  // The worker's job waits in its insert into t_report for as long as this session holds it.
  db::Session blocker;
  blocker.LogOn(talvex::testing::ServerRole(), "", server_.Conninfo());
  db::Query lock(&blocker);
  lock.SetSQL("lock table t_report in exclusive mode");
  lock.Execute();
  const Variant crit = Criteria({{7, "A", "", "", "v", "", ""}});
  std::string emsg;
  ASSERT_EQ(StartJob(Job::kTables, kReport, crit, emsg), 0);
  const std::string busy = LastJob();
  std::string state;
  for (int i = 0; i < 200 && state != "running"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = Run("select state from report_jobs where job = " + busy);
  }
  ASSERT_EQ(state, "running");

  ASSERT_EQ(StartJob(Job::kQuery, kQueryAlone, crit, emsg), 0);
  const std::string queued = LastJob();
  // Answered while the worker still runs the first job: the Start waited for nothing of it.
  EXPECT_EQ(Run("select state from report_jobs where job = " + busy), "running");
  EXPECT_EQ(Run("select state from report_jobs where job = " + queued), "queued");

  blocker.Rollback();
  EXPECT_EQ(Ended(busy), "done");
  EXPECT_EQ(Ended(queued), "done");
}

TEST_F(ReportJobsTest, RefusalsAndFailuresQueueNothing) {
  const std::string before = LastJob();
  std::string emsg;
  // No criteria rows: the report number cannot be read for the first line; a number cell that
  // is no number: the invalid-number error. Both before anything is queued.
  struct Case {
    Job job;
    Variant crit;
    const char* format;
  } cases[] = {
      {Job::kAccess, Criteria({}), "GetRepBySqlAccess"},
      {Job::kFile, Criteria({}), "StartRepByFile"},
      {Job::kTables, Criteria({}), "StartRepBySqlTable"},
      {Job::kQuery, Criteria({}), "StartQueryBySqlTable"},
      {Job::kTables, Criteria({{7, "A", "1); delete from rep_jobs_probe; --", "", "", "", ""}}),
       "StartRepBySqlTable"},
      {Job::kHtml, Criteria({{7, "A", "", "abc", "", "", ""}}), "GetRepBySqlAccess"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    emsg.clear();
    EXPECT_EQ(StartJob(c.job, kReport, c.crit, emsg), -100);
    EXPECT_NE(emsg, "");
    EXPECT_TRUE(ProtocolEnds(' ', std::string("Error during ") + c.format + " : " + emsg));
    EXPECT_EQ(ReportsState(), "idle");
  }
  EXPECT_EQ(LastJob(), before);

  // The HTML job reads no number before it queues: queued, then its audit fails.
  emsg.clear();
  EXPECT_EQ(StartJob(Job::kHtml, kReport, Criteria({}), emsg), -100);
  EXPECT_NE(emsg, "");
  const std::string job = LastJob();
  ASSERT_NE(job, before);
  EXPECT_EQ(Ended(job), "done");
  EXPECT_EQ(Run("select count(*) from rep_jobs_probe"), "1");
}

TEST_F(ReportJobsTest, AccessJobFillsTheTemplateIntoTheHistory) {
  const Variant crit = Criteria({{7, "A", "", "", "Мир", "", ""}});
  std::string emsg = "old";
  ASSERT_EQ(StartJob(Job::kAccess, immediate_reports::testing::kAccessReportDocument, crit, emsg), 0);
  EXPECT_EQ(emsg, "");
  const std::string job = LastJob();
  EXPECT_EQ(Run("select kind || ' ' || template_id from report_jobs where job = " + job),
            "ACCESS " + std::to_string(immediate_reports::testing::kAccessTemplateFile));
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: Access отчет.Номер шаблона = " +
                                    std::to_string(immediate_reports::testing::kAccessTemplateFile)));
  ASSERT_EQ(Ended(job), "done") << Run("select message from report_jobs where job = " + job);

  // Each table with its outcome; the file in the history under the report's number.
  EXPECT_EQ(ReportTables(immediate_reports::testing::kAccessReportDocument, user_, true),
            (Rows{"1|Report|Таблица заполнена: строк 3",
                  "2|Итоги|Таблица не заполнена: field NOTHING is not in table Итоги",
                  "3|Нет|Таблица не заполнена: table Нет is not in the file"}));
  Variant report;
  double last_date = 0;
  int32_t rc = 1;
  kernel_->Call<&IKernel::GetHistoryReport>(immediate_reports::testing::kAccessReportDocument, crit,
                                            1.0f, last_date, report, emsg, rc);
  ASSERT_EQ(rc, 0) << emsg;
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("access_job_" + std::to_string(::getpid()) + ".mdb")).string();
  {
    std::ofstream out(file, std::ios::binary);
    core::UnpackStream(report, out);
  }
  const auto rows = jet::testing::ReadWithMdbJson(file, "Report");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].at("NAME"), "Мир 3");
  EXPECT_EQ(jet::testing::ReadWithMdbReader(file, "Report").size(), 3u);
  // A refused table is left as the template holds it.
  EXPECT_EQ(jet::testing::CountWithMdbCount(file, "Итоги"), 20);
  std::filesystem::remove(file);

  // A report document without a template: each table says why it is empty.
  ASSERT_EQ(StartJob(Job::kAccess, kReport, crit, emsg), 0);
  ASSERT_EQ(Ended(LastJob()), "done");
  const std::string missing = "Шаблон отчета -1 не найден: таблица не заполнена";
  EXPECT_EQ(ReportTables(kReport, user_, true), (Rows{"1|TAB_A|" + missing, "2|TAB_B|" + missing}));
}

TEST_F(ReportJobsTest, ReportTablesAreTheNewestRunOrderedAsText) {
  Run("insert into t_report (id, doc_rep_id, ct_item_id, order_num, table_name, sql_state,"
      " history_id) values (900001, 46200, 5, 1, 'OLD', 'x', null),"
      " (900002, 46200, 5, 2, 'T2', 'ok', 17), (900002, 46200, 5, 10, 'T10', 'ok', null),"
      " (900003, 46200, 6, 1, 'OTHER USER', 'x', null)");
  EXPECT_EQ(ReportTables(46200, "5"), (Rows{"10|T10|ok|0|1", "2|T2|ok|17|1"}));
  EXPECT_EQ(ReportTables(46200, "5", true), (Rows{"10|T10|ok", "2|T2|ok"}));
  EXPECT_EQ(ReportTables(46201, "5"), Rows{});

  // A failure: -201 and its line, with -1 as SID.
  std::string error;
  int32_t result = 1;
  server_.Control().Call<&IKernelControl::Exec>(usernum_, "Kernel",
                                                "set local search_path = pg_catalog", error,
                                                result);
  ASSERT_EQ(result, 0) << error;
  Variant list = Variant("x");
  int32_t rc = 1;
  kernel_->Call<&IKernel::GetReportFromTable>(46200, 5, list, rc);
  EXPECT_EQ(rc, -201);
  EXPECT_TRUE(list.IsEmpty());
  std::string emsg = "old";
  kernel_->Call<&IKernel::GetAccessFromTable>(46200, 5, list, emsg, rc);
  EXPECT_EQ(rc, -201);
  EXPECT_EQ(emsg, "");
  kernel_->Call<&IKernel::Rollback>();
  int lines = 0;
  for (const std::string& line : Protocol()) {
    if (line.find("?|0-1 Выполнено: Error during GetReportFromTable : ") == 0) ++lines;
  }
  EXPECT_EQ(lines, 2);
}

class ReportHistoryTest : public ReportJobsTest {
 protected:
  int32_t History(int32_t num_report, const Variant& crit, float time_save, double& last_date,
                  Variant& report, std::string& emsg) {
    int32_t rc = 1;
    kernel_->Call<&IKernel::GetHistoryReport>(num_report, crit, time_save, last_date, report,
                                              emsg, rc);
    return rc;
  }
  // A history row of report `num_report` made by the HTML report; its id.
  std::string Saved(int32_t num_report, const Variant& crit) {
    Variant html;
    std::string emsg;
    int32_t rc = 1;
    kernel_->Call<&IKernel::GetRepHtml>(crit, std::string("rep_test_html"), html, emsg, 0, 1.0f,
                                        num_report, rc);
    EXPECT_EQ(rc, 0) << emsg;
    return Run("select max(id) from doc_reports where num_report = " + std::to_string(num_report));
  }
  int32_t Save(int32_t id, const Variant& info) {
    int32_t rc = 1;
    kernel_->Call<&IKernel::SaveHistoryReport>(id, info, rc);
    return rc;
  }
};

TEST_F(ReportHistoryTest, StoredBodiesAreFoundByCriteriaAndAge) {
  const Variant quoted = Criteria({{46, "A", "1", "", "it's", "", ""}});
  const std::string id = Saved(4601, quoted);
  const std::string body = Run("select encode(lob, 'hex') from doc_reports where id = " + id);
  ASSERT_NE(body, "");

  Variant report;
  std::string emsg = "old";
  double last_date = 0;
  ASSERT_EQ(History(4601, quoted, 1.0f, last_date, report, emsg), 0);
  EXPECT_EQ(emsg, "");
  EXPECT_GT(last_date, 40000);
  ASSERT_TRUE(report.IsByteArray());
  std::string hex;
  for (uint8_t b : report.Bytes()) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  EXPECT_EQ(hex, body);
  EXPECT_TRUE(ProtocolEnds('?', "Start 46:Идет поиск и выборка тела отчета"));
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: 46:поиск отчета сформирован!"));
  kernel_->Call<&IKernel::Commit>();  // the audit rows are the session's
  EXPECT_EQ(Audits("Запуск поиска отчета в архиве...", "pkg_mdb_report.get_report"), 1);

  // Older than time_save hours (any report with 0): -1 and no body. The stored date keeps whole
  // seconds and may round up, so let a second pass before it counts as older than now.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  report = Variant("x");
  EXPECT_EQ(History(4601, quoted, 0.0f, last_date, report, emsg), -1);
  EXPECT_TRUE(report.IsEmpty());
  // Other criteria, or the quote lost: the package's result.
  for (const Variant& other : {Criteria({{46, "A", "1", "", "it", "", ""}}),
                               Criteria({{46, "A", "2", "", "it's", "", ""}})}) {
    EXPECT_EQ(History(4601, other, 1.0f, last_date, report, emsg), 1);
    EXPECT_EQ(emsg, "Отчет в архиве не найден");
    EXPECT_TRUE(report.IsEmpty());
  }
  // A NULL body: 0 and nothing.
  Run("insert into doc_reports (id, num_report, criteria, date, lob) select nextval("
      "'doc_reports_seq'), 4602, criteria, date, null from doc_reports where id = " + id);
  report = Variant("x");
  EXPECT_EQ(History(4602, quoted, 1.0f, last_date, report, emsg), 0);
  EXPECT_TRUE(report.IsEmpty());
  // A failure the database raises for the user: its text, the done line, the error line.
  EXPECT_EQ(History(0, quoted, 1.0f, last_date, report, emsg), -100);
  EXPECT_EQ(emsg, " Неверный номер отчета 0");
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: :Поиск отчета сформирован!"));
  EXPECT_TRUE(testing::HasMessageEnding(Protocol(), ' ',
                                        "Error during GetHistoryReport : ORA-20010: Неверный номер отчета 0"));
}

TEST_F(ReportHistoryTest, SavedBodiesAreCommittedOnReports) {
  const Variant crit = Criteria({{46, "A", "", "", "v", "", ""}});
  const std::string id = Saved(4603, crit);
  const std::vector<uint8_t> bytes = {0, 1, 2, 0xff};
  EXPECT_EQ(Save(std::stoi(id), Variant::VariantArray({Variant::ByteArray(bytes)})), 0);
  EXPECT_EQ(Run("select encode(lob, 'hex') from doc_reports where id = " + id), "000102ff");
  EXPECT_NE(ReportsSid(), -1);  // left open

  // An empty info, or a zero-length report, writes an empty body, not a missing one: it is
  // read back as an empty report.
  for (const Variant& empty : {Variant(), Variant::ByteArray({})}) {
    EXPECT_EQ(Save(std::stoi(id), Variant::VariantArray({Variant::ByteArray(bytes)})), 0);
    EXPECT_EQ(Save(std::stoi(id), Variant::VariantArray({empty})), 0);
    EXPECT_EQ(Run("select length(lob) from doc_reports where id = " + id), "0");
    Variant report;
    std::string emsg;
    double last_date = 0;
    EXPECT_EQ(History(4603, crit, 1.0f, last_date, report, emsg), 0) << emsg;
    EXPECT_TRUE(report.IsByteArray());
    EXPECT_TRUE(report.Bytes().empty());
  }
  // An unknown row: refused when there are bytes to write.
  EXPECT_EQ(Save(999999, Variant::VariantArray({Variant::ByteArray(bytes)})), -201);
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: Error during SaveHistory : Нет отчета в архиве с id = 999999"));
  EXPECT_EQ(Save(999999, Variant::VariantArray({Variant()})), 0);

  // Element 0 is the report: 16 elements pass, 17 are refused on the wire.
  std::vector<Variant> sixteen(16, Variant());
  sixteen[0] = Variant::ByteArray({7});
  EXPECT_EQ(Save(std::stoi(id), Variant::VariantArray(sixteen)), 0);
  EXPECT_EQ(Run("select encode(lob, 'hex') from doc_reports where id = " + id), "07");
  std::vector<Variant> seventeen(17, Variant());
  EXPECT_NE(Save(std::stoi(id), Variant::VariantArray(seventeen)), 0);
  EXPECT_EQ(Run("select encode(lob, 'hex') from doc_reports where id = " + id), "07");

  // The next Start operation reuses "Reports" and keeps it.
  const int32_t sid = ReportsSid();
  std::string emsg;
  EXPECT_EQ(StartJob(Job::kFile, kReport, Criteria({{9, "A", "", "", "", "", ""}}), emsg), 0);
  EXPECT_EQ(ReportsSid(), sid);
}

TEST_F(ReportJobsTest, SqlTableAnswersRowsAndNames) {
  Variant list, names;
  std::string emsg = "old";
  int32_t rc = 1;
  kernel_->Call<&IKernel::GetSqlTable>(
      std::string("select 1 as a, 'x' as b, 2 as a union all select 3, 'y', 4"), list, names,
      emsg, rc);
  EXPECT_EQ(rc, 2);
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(TableRows(list), (Rows{"1|x|1", "3|y|3"}));  // two of one name: the first's
  EXPECT_EQ(TableRows(names), Rows{"A|B|A"});
  EXPECT_TRUE(ProtocolEnds('?', "Start :Идет формирование SQL отчета"));
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: SQL отчет сформирован"));
  kernel_->Call<&IKernel::Commit>();  // the audit row is the session's
  EXPECT_EQ(Audits("Отчет SQL Кол-во=", "2"), 1);

  for (const char* empty : {"", "select 1 as a where false"}) {
    SCOPED_TRACE(empty);
    list = Variant("x");
    names = Variant("x");
    kernel_->Call<&IKernel::GetSqlTable>(std::string(empty), list, names, emsg, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(names.IsEmpty());
  }
  for (const char* failing : {"select * from no_such_table", "delete from rep_jobs_probe",
                              "select 1; delete from rep_jobs_probe"}) {
    SCOPED_TRACE(failing);
    emsg.clear();
    kernel_->Call<&IKernel::GetSqlTable>(std::string(failing), list, names, emsg, rc);
    EXPECT_EQ(rc, -100);
    EXPECT_NE(emsg, "");
    EXPECT_TRUE(ProtocolEnds(' ', "Error during GetRepBySql : " + emsg));
  }
  EXPECT_EQ(Run("select count(*) from rep_jobs_probe"), "1");
}

}  // namespace
}  // namespace talvex::kernel
