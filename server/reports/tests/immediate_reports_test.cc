// The report object's immediate reports over IIOP, through TReportXlsStub, for clients
// registered through the kernel of the kernel's test server: SQL and HTML reports, the Access
// report that the database makes, progress labels, protocol lines and the -202 states.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/tests/jet_fixture.h"
#include "platform/text/cp1251.h"
#include "server/core/tables/any_array.h"
#include "server/immediate_reports/tests/report_routines.h"
#include "server/kernel/tests/kernel_control.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::reports {
namespace {

namespace fs = std::filesystem;
using immediate_reports::testing::Criteria;
using kernel::testing::KernelServer;
using kernel::testing::TableRows;
using remote::IReportXls;
using remote::TReportXlsStub;
using Rows = std::vector<std::string>;

constexpr int32_t kAdminContact = 1002;
constexpr int32_t kNoRun = -202;

// CREATE_REPORT of a database that makes the file: 0 and a file name that shows the queries
// it was given (number-table-xml flag, joined by '_').
constexpr const char* kMakingCreateReport =
    "create or replace procedure pkg_mdb_report.create_report("
    " document_id$ numeric, query t_query_rep_list, inout ora_dir text, out file text,"
    " out errm text, out \"return\" numeric) language plpgsql as $$"
    " begin"
    "  file := document_id$ || '_' || coalesce((select string_agg(q.number_report || '-' ||"
    "    q.table_name || '-' || coalesce(q.xml_flag::text, ''), '_') from unnest(query) q), '')"
    "    || '.mdb';"
    "  \"return\" := 0;"
    " end $$";

class ImmediateReportsTest : public kernel::testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() {
    KernelServer& server = KernelServer::Get();
    for (const std::string& sql : immediate_reports::testing::ReportRoutines()) server.Run(sql);
    immediate_reports::testing::InstallAccessReportFixture([&](const std::string& sql) { server.Run(sql); });
    // A REPORTS document whose template number (RMDB) is 812.
    for (const char* sql : {
             "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
             " (904, 24601, 24601, 0, 'Отчеты', 'REPORTS')",
             "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr) values"
             " (24611, 24601, 'RMDB')",
             "insert into documents_tree (document_id, dockind_id) values (24621, 24601)",
             "insert into doc_properties (document_id, docprop_id, repeat, multi, plural,"
             " doc_prop_value) values (24621, 24611, 0, 0, 0, '812')"}) {
      server.Run(sql);
    }
  }

  void SetUp() override {
    server_.WriteSettings();
    LoggedInTest::SetUp();
    std::unique_ptr<orb::Stub> stub = server_.NewObject("ReportXls", remote::kReportXlsIid);
    report_.reset(dynamic_cast<TReportXlsStub*>(stub.release()));
    int32_t res = 1;
    ASSERT_EQ(report_->Call<&IReportXls::RegisterUser>(usernum_, kAdminContact, 0, res), 0);
  }

  int32_t Sql(const std::string& bsql, const Variant& crit, Variant& list, Variant& names) {
    int32_t rcode = 1;
    const int32_t hr = report_->Call<&IReportXls::GetRepBySql>(bsql, list, names, crit, rcode);
    EXPECT_EQ(hr, rcode);
    return rcode;
  }
  int32_t Html(const Variant& crit, const std::string& routine, Variant& html, std::string& emsg) {
    int32_t res = 1;
    const int32_t hr = report_->Call<&IReportXls::GetRepHtml>(crit, routine, html, emsg, res);
    EXPECT_EQ(hr, res);
    return res;
  }
  int32_t Access(int32_t regime, const Variant& listin, const Variant& crit, Variant& listout,
                 std::string& emsg) {
    int32_t rcode = 1;
    const int32_t hr = report_->Call<&IReportXls::GetRepBySqlAccess>(regime, listin, crit,
                                                                     listout, emsg, rcode);
    EXPECT_EQ(hr, rcode);
    return rcode;
  }
  // The module and action name of the client's session.
  std::string Label() {
    int32_t sid = -1;
    server_.Control().Call<&kernel::testing::IKernelControl::Sid>(usernum_, "Kernel", sid);
    return Run("select module || ' ' || action from v$session where sid = " + std::to_string(sid));
  }
  std::vector<std::string> Protocol() const {
    return kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), usernum_));
  }
  bool HasLine(char mark, const std::string& text) const {
    return kernel::testing::HasLine(Protocol(), mark, text);
  }

  std::unique_ptr<TReportXlsStub> report_;
};

TEST_F(ImmediateReportsTest, SqlReportAnswersRowsAndNamesWithLabelsAndLines) {
  Variant list, names;
  const std::string bsql =
      "select cr_name, cr_value#0 as v, count(*) over () as n, cr_name = 'A' as flag"
      " from unnest(types_criteries.get_criteries()) order by cr_name";
  ASSERT_EQ(Sql(bsql, Criteria({{7, "A", "", "", "O'Brien", "", ""}, {0, "B", "2", "", "", "", ""}}),
                list, names),
            2);
  core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOff);
  EXPECT_EQ(table.null_aware(), core::NullAware::kOff);
  EXPECT_EQ(table.Types(2), core::akFloat);  // count(*) is 64-bit
  EXPECT_EQ(table.Types(3), core::akByte);
  EXPECT_EQ(TableRows(list), (Rows{"A|O'Brien|2|1", "B||2|0"}));
  EXPECT_EQ(TableRows(names), (Rows{"CR_NAME|V|N|FLAG"}));
  EXPECT_EQ(Label(), "QOR 7:SQL отчет сформирован");
  EXPECT_TRUE(HasLine('?', "0-1 Выполнено: 7:Идет формирование SQL отчета"));
  EXPECT_TRUE(HasLine('?', "0-1 Выполнено: 7:SQL отчет сформирован"));
  EXPECT_EQ(Run("select count(*) from user_log_events where action_name like '%отчет%SQL%'"), "0");

  // Without rows: 0 and empty outputs.
  list = Variant("x");
  EXPECT_EQ(Sql("select 1 where false", Criteria({{7, "A", "", "", "", "", ""}}), list, names), 0);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(names.IsEmpty());
  // An empty text: 0, nothing run.
  EXPECT_EQ(Sql("", Criteria({}), list, names), 0);

  struct Case {
    const char* name;
    std::string bsql;
    Variant crit;
  } failures[] = {
      {"no criteria rows", "select 1", Criteria({})},
      {"a writing statement", "insert into rep_test_writes values (1)",
       Criteria({{7, "A", "", "", "", "", ""}})},
      {"a non-numeric number", "select 1", Criteria({{7, "A", "1 + 1", "", "", "", ""}})},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sql(c.bsql, c.crit, list, names), -100);
    EXPECT_TRUE(list.IsEmpty());
  }
  EXPECT_TRUE(kernel::testing::HasLineEnding(Protocol(), ' ',
                                             "Error during GetRepBySql : ORA-01722: invalid number"));
  EXPECT_EQ(Run("select count(*) from rep_test_writes"), "0");
}

TEST_F(ImmediateReportsTest, HtmlReportAnswersTheBytesOrItsStatus) {
  Variant html;
  std::string emsg;
  ASSERT_EQ(Html(Criteria({{9, "A", "1", "", "v", "", ""}}), "public.rep_test_html", html, emsg), 0);
  const std::string expected = text::Utf8ToCp1251("<p>9 A=v/1 Ё€?</p>");
  EXPECT_EQ(html.Bytes(), std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(emsg, "готово");
  EXPECT_EQ(Label(), "QOR 9:HTML отчет сформирован!");
  EXPECT_TRUE(HasLine('?', "0-1 Выполнено: 9:Идет формирование HTML отчета"));

  EXPECT_EQ(Html(Criteria({{9, "RESULT", "-1", "", "", "", ""}}), "rep_test_html", html, emsg),
            -202);
  EXPECT_TRUE(html.IsEmpty());
  EXPECT_EQ(emsg, "готово");
  EXPECT_EQ(Html(Criteria({{9, "FAIL", "", "", "ORA-20010: Не готов", "", ""}}), "rep_test_html",
                 html, emsg),
            -100);
  EXPECT_EQ(emsg, " Не готов");
  EXPECT_EQ(Html(Criteria({{9, "A", "", "", "", "", ""}}), "rep_test_html; rollback", html, emsg),
            -100);
  EXPECT_TRUE(kernel::testing::HasLineEnding(Protocol(), ' ', "Error during GetRepHtml : " + emsg));
}

TEST_F(ImmediateReportsTest, AccessReportOfATemplateThatIsNoStoredFile) {
  Variant listout = Variant("x");
  std::string emsg;
  EXPECT_EQ(Access(24621, Variant(), Criteria({{4, "A", "", "", "", "", ""}}), listout, emsg),
            -201);
  EXPECT_EQ(emsg, "шаблон 812 не найден");
  EXPECT_TRUE(listout.IsEmpty());
  const Rows protocol = Protocol();
  EXPECT_TRUE(kernel::testing::HasLine(protocol, '?', "0-1 Выполнено: Access отчет.Инициализация.4"));
  EXPECT_TRUE(kernel::testing::HasLine(protocol, '?', "0-1 Выполнено: Access отчет.Номер шаблона = 812"));
  EXPECT_TRUE(kernel::testing::HasLine(
      protocol, ' ', "Error during GetRepBySqlAccess : Ошибка при генерации файла MDB"));
  EXPECT_TRUE(kernel::testing::HasLine(
      protocol, ' ', "Error during GetRepBySqlAccess : шаблон 812 не найден"));
  EXPECT_EQ(Label(), "QOR 812:Идет формирование Access отчета");
}

TEST_F(ImmediateReportsTest, AccessReportFillsTheStoredTemplateInTheServer) {
  const fs::path folder = server_.DownloadFolder("UTL_FILE_DIR");
  server_.WriteSettings("", "\"UTL_FILE_DIR\"=\"" + folder.string() + "\"");
  // The queries see the criteria of the call; the xml flag changes nothing.
  const Variant listin = immediate_reports::testing::AccessQueryList(
      {{1, "Report", "", "select c.cr_value#0 || ' ' || g as name, g as cnt, g % 2 = 1 as flag"
                         " from unnest(types_criteries.get_criteries()) c, generate_series(1, 4) g", "1"},
       {2, "ИТОГИ", "", "select 'Ёлка' as \"Группа\", 7 as \"Код\"", ""}});
  Variant listout;
  std::string emsg;
  ASSERT_EQ(Access(immediate_reports::testing::kAccessReportDocument, listin,
                   Criteria({{4, "A", "", "", "Мир", "", ""}}), listout, emsg),
            0) << emsg;
  const fs::path file = fs::temp_directory_path() / ("report_object_access_" + std::to_string(::getpid()) + ".mdb");
  {
    std::ofstream out(file, std::ios::binary);
    const std::vector<uint8_t>& bytes = listout.Bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const auto rows = jet::testing::ReadWithMdbReader(file.string(), "Report");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].at("NAME"), "Мир 4");
  EXPECT_EQ(rows[0].at("FLAG"), true);
  EXPECT_EQ(jet::testing::CountWithMdbCount(file.string(), "Итоги"), 1);
  fs::remove(file);
  // The server's file is gone once handed over.
  EXPECT_TRUE(fs::is_empty(folder));

  // A refusal of the filler: -201 with its message, and no file left.
  EXPECT_EQ(Access(immediate_reports::testing::kAccessReportDocument,
                   immediate_reports::testing::AccessQueryList({{1, "Report", "", "select 1 as nothing", ""}}),
                   Criteria({{4, "A", "", "", "", "", ""}}), listout, emsg),
            -201);
  EXPECT_EQ(emsg, "field NOTHING is not in table Report");
  EXPECT_TRUE(listout.IsEmpty());
  EXPECT_TRUE(fs::is_empty(folder));
  server_.WriteSettings();
}

TEST_F(ImmediateReportsTest, AccessReportHandsOverTheFileTheDatabaseMade) {
  const std::string original = Run(
      "select pg_get_functiondef(p.oid) from pg_proc p join pg_namespace n on n.oid ="
      " p.pronamespace where n.nspname = 'pkg_mdb_report' and p.proname = 'create_report'");
  ASSERT_FALSE(original.empty());
  Run(kMakingCreateReport);
  const fs::path folder = server_.DownloadFolder("UTL_FILE_DIR");
  server_.WriteSettings("", "\"UTL_FILE_DIR\"=\"" + folder.string() + "\"");
  // Rows: numbered, blank (skipped), numbered by position, xml flag set.
  core::TAnyArray listin = core::TAnyArray::CreateTyped(
      {core::akString, core::akString, core::akString, core::akString, core::akString},
      core::NullAware::kOff);
  listin.AddRow({"5", "T1", "", "select 1", ""});
  listin.AddRow({"6", "T2", "", "   ", "1"});
  listin.AddRow({"x", "T3", "", "select 3", "1"});
  const std::string file = "812_5-T1-_2-T3-1.mdb";
  {
    std::ofstream out(folder / file, std::ios::binary);
    out << std::string("MDB\0bytes", 9);
  }
  Variant listout;
  std::string emsg;
  EXPECT_EQ(Access(24621, listin.SaveToVariant(true), Criteria({{4, "A", "", "", "", "", ""}}),
                   listout, emsg),
            0);
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(listout.Bytes(), (std::vector<uint8_t>{'M', 'D', 'B', 0, 'b', 'y', 't', 'e', 's'}));
  EXPECT_TRUE(HasLine('?', "0-1 Выполнено: Access отчет.Успешное завершение"));
  EXPECT_EQ(Label(), "QOR 4:Access отчета сформирован");

  // No such file in the folder: 0 and nothing.
  fs::remove(folder / file);
  listout = Variant("x");
  EXPECT_EQ(Access(24621, listin.SaveToVariant(true), Criteria({{4, "A", "", "", "", "", ""}}),
                   listout, emsg),
            0);
  EXPECT_TRUE(listout.IsEmpty());
  // A directory the settings do not map: a failure.
  server_.WriteSettings();
  EXPECT_EQ(Access(24621, Variant(), Criteria({{4, "A", "", "", "", "", ""}}), listout, emsg),
            -100);
  EXPECT_NE(emsg.find("ORA-22285"), std::string::npos) << emsg;
  Run(original);
}

TEST_F(ImmediateReportsTest, UnregisteredOrUnregisteringObjectsAnswer202) {
  const auto expect_no_run = [&](TReportXlsStub& report, const char* when) {
    SCOPED_TRACE(when);
    Variant a = Variant("x"), b = Variant("x");
    std::string emsg = "x";
    int32_t rc = 1;
    EXPECT_EQ(report.Call<&IReportXls::GetRepBySql>(std::string("select 1"), a, b,
                                                   Criteria({{1, "A", "", "", "", "", ""}}), rc),
              kNoRun);
    EXPECT_EQ(rc, kNoRun);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(report.Call<&IReportXls::GetRepHtml>(Criteria({{1, "A", "", "", "", "", ""}}),
                                                  std::string("rep_test_html"), a, emsg, rc),
              kNoRun);
    EXPECT_EQ(rc, kNoRun);
    EXPECT_EQ(emsg, "");
    EXPECT_EQ(report.Call<&IReportXls::GetRepBySqlAccess>(24621, Variant(), Variant(), a, emsg, rc),
              kNoRun);
    EXPECT_EQ(rc, kNoRun);
  };
  std::unique_ptr<orb::Stub> stub = server_.NewObject("ReportXls", remote::kReportXlsIid);
  std::unique_ptr<TReportXlsStub> fresh(dynamic_cast<TReportXlsStub*>(stub.release()));
  expect_no_run(*fresh, "before RegisterUser");
  ASSERT_EQ(report_->Call<&IReportXls::UnregisterUser>(), 0);
  expect_no_run(*report_, "after UnregisterUser");
}

}  // namespace
}  // namespace talvex::reports
