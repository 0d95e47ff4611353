// The kernel's immediate reports, report procedures and criteria over IIOP: SQL reports (kinds,
// names, criteria, read-only client SQL), HTML reports (bytes, statuses, emsg, history,
// read-only data, the configured command), RunProcedure, RunCrit and the Access report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/text/cp1251.h"
#include "server/core/settings/pack_stream.h"
#include "server/core/tables/any_array.h"
#include "platform/jet/tests/jet_fixture.h"
#include "server/immediate_reports/tests/report_routines.h"
#include "server/kernel/tests/kernel_control.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;
using immediate_reports::testing::Criteria;
using remote::IKernel;
using testing::KernelServer;
using testing::TableRows;
using Rows = std::vector<std::string>;

// This document_id belongs to the row inserted in SetUpTestSuite; tests pass it as the FN
// criterion to have that stored file written out.
constexpr int32_t kStoredFile = 24501;

// A Variant that is not a byte array yields an empty vector, so comparisons fail on content.
std::vector<uint8_t> Bytes(const Variant& v) { return v.IsByteArray() ? v.Bytes() : std::vector<uint8_t>{}; }
// Expected HTML is written in UTF-8 here and converted to the single-byte form the report answers
// in.
std::vector<uint8_t> Cp1251(const std::string& utf8) {
  const std::string bytes = text::Utf8ToCp1251(utf8);
  return {bytes.begin(), bytes.end()};
}
// This produces the packed form that doc_reports.lob and documents_tree.doc_content hold.
std::vector<uint8_t> Packed(const std::string& bytes) {
  std::istringstream in(bytes);
  return core::PackStream(in).Bytes();
}

class KernelReportsTest : public testing::LoggedInTest {
 protected:
  // This runs once for the whole suite: it installs the test routines and the Access fixture, then
  // stores one packed file.
  static void SetUpTestSuite() {
    KernelServer& server = KernelServer::Get();
    for (const std::string& sql : immediate_reports::testing::ReportRoutines()) server.Run(sql);
    std::string hex;
    for (uint8_t b : Packed("содержимое файла")) {
      static const char* digits = "0123456789abcdef";
      // Each byte becomes two lowercase hex digits for the '\x…' bytea literal: 0xA5 gives 'a' (10
      // from b >> 4) and '5' (from b & 15).
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    immediate_reports::testing::InstallAccessReportFixture([&](const std::string& sql) { server.Run(sql); });
    server.Run("insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_content)"
               " values (" + std::to_string(kStoredFile) + ", 0, 'f.txt', 'Файл', '\\x" + hex + "')");
  }

  void SetUp() override {
    // The settings are written before logging in and rewritten only after logging out, so the
    // session starts and ends on plain settings.
    server_.WriteSettings();
    LoggedInTest::SetUp();
  }
  void TearDown() override {
    LoggedInTest::TearDown();
    server_.WriteSettings();
  }

  int32_t Sql(const std::string& bsql, const Variant& crit, Variant& list, Variant& names,
              std::string& emsg) {
    // rc starts at 1, a value no case expects, so a call that leaves it untouched shows up.
    int32_t rc = 1;
    kernel_->Call<&IKernel::GetRepBySql>(bsql, list, names, crit, emsg, 0, rc);
    return rc;
  }
  // The stored criteria of "Kernel" as name=value rows, through an SQL report.
  Rows StoredCriteria() {
    Variant list, names;
    std::string emsg;
    // The criteria stored for the session are read back as "name=value" rows; a missing value
    // becomes an empty string.
    Sql("select cr_name || '=' || coalesce(cr_value#0, '') from"
        " unnest(types_criteries.get_criteries())", Variant(), list, names, emsg);
    return list.IsEmpty() ? Rows{} : TableRows(list);
  }
  int32_t Html(const Variant& crit, const std::string& routine, Variant& html, std::string& emsg,
               int32_t readonly_data = 0, float time_save = 0, int32_t num_report = 0) {
    int32_t rc = 1;
    kernel_->Call<&IKernel::GetRepHtml>(crit, routine, html, emsg, readonly_data, time_save,
                                        num_report, rc);
    return rc;
  }
  int32_t Procedure(const std::string& routine, const Variant& crit, int32_t session,
                    std::string& emsg, Variant& list) {
    int32_t rc = 1;
    kernel_->Call<&IKernel::RunProcedure>(routine, crit, session, emsg, list, rc);
    return rc;
  }
  int32_t Crit(const Variant& crit, int32_t rbn) {
    int32_t rc = 1;
    kernel_->Call<&IKernel::RunCrit>(crit, rbn, rc);
    return rc;
  }
  // The client's audit rows of that action and detail, once its session committed them.
  int Audits(const std::string& action, const std::string& detail) {
    // The commit comes first, so the audit rows the client's session wrote are visible to this
    // separate query.
    kernel_->Call<&IKernel::Commit>();
    const auto quoted = [](std::string text) {
      // The search resumes two places on, past the inserted quote and the original one. "O'Brien"
      // thus becomes 'O''Brien'.
      for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2)) {
        text.insert(at, 1, '\'');
      }
      return "'" + text + "'";
    };
    // Only the user's latest user_log entry is counted, so audits from earlier tests of the same
    // user don't add up.
    return std::stoi(Run("select count(*) from user_log_events where action_name = " +
                         quoted(action) + " and object_name = " + quoted(detail) +
                         " and ulog_id = (select max(ulog_id) from user_log where usernum = " +
                         std::to_string(usernum_) + ")"));
  }
  std::vector<std::string> Protocol() const {
    return testing::LogLines(testing::ProtocolFile(server_.Db(), usernum_));
  }
  bool ProtocolEnds(char mark, const std::string& text) const {
    return testing::HasLineEnding(Protocol(), mark, text);
  }
};

TEST_F(KernelReportsTest, SqlReportAnswersRowsKindsAndNamesWithTheCriteriaInPlace) {
  Variant list, names;
  std::string emsg = "old";
  const Variant crit = Criteria({{7, "A", "1", "", "O'Brien", "", ""}, {0, "B", "", "2", "", "", ""}});
  const std::string bsql =
      "select cr_name, cr_number#0 as n, cr_value#0 as v, date '2024-02-29' as d,"
      " count(*) over () * 1000000000 as big, cr_name = 'A' as flag, array[1] as arr"
      " from unnest(types_criteries.get_criteries()) order by cr_name";
  // The status is the row count: two criteria rows give two report rows.
  ASSERT_EQ(Sql(bsql, crit, list, names, emsg), 2);
  EXPECT_EQ(emsg, "");
  // Column kinds follow the SQL types: numbers and the bigint product are float, booleans are
  // byte, and the date is date-time. The array comes back as a string.
  core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  const std::vector<uint8_t> kinds = {core::akString, core::akFloat, core::akString,
                                      core::akDateTime, core::akFloat, core::akByte,
                                      core::akString};
  ASSERT_EQ(table.TypesCount(), static_cast<int32_t>(kinds.size()));
  for (int c = 0; c < table.TypesCount(); ++c) EXPECT_EQ(table.Types(c), kinds[c]) << c;
  // The bigint column is count(*) = 2 times 1000000000, giving 2000000000. The date is rendered
  // dd.mm.yyyy, and the quote in O'Brien survives intact.
  EXPECT_EQ(TableRows(list), (Rows{"A|1|O'Brien|29.02.2024|2000000000|1|{1}",
                                   "B|0||29.02.2024|2000000000|0|{1}"}));
  // The column names arrive upper-cased, as a single row.
  EXPECT_EQ(TableRows(names), (Rows{"CR_NAME|N|V|D|BIG|FLAG|ARR"}));

  // The protocol's Start and Выполнено lines carry the criteria number, 7.
  EXPECT_TRUE(ProtocolEnds('?', "Start 7:Идет формирование SQL отчета"));
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: 7:SQL отчет сформирован"));
  EXPECT_EQ(Audits("Запуск отчета SQL...", bsql), 1);
  EXPECT_EQ(Audits("Отчет SQL сформирован", bsql), 1);
}

TEST_F(KernelReportsTest, SqlReportEdgeCases) {
  Variant list, names;
  std::string emsg;
  // Without rows: the columns and the names row.
  ASSERT_EQ(Sql("select 1 as a, 'x' as b where false", Variant(), list, names, emsg), 0);
  // With no rows the status is 0, but the column kinds and the names row are still answered.
  EXPECT_EQ(core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn).TypesCount(), 2);
  EXPECT_EQ(TableRows(list), Rows{});
  EXPECT_EQ(TableRows(names), Rows{"A|B"});
  // A table without rows runs no block: the criteria stay, n is -1.
  ASSERT_EQ(Sql("select 1", Criteria({{3, "KEEP", "", "", "k", "", ""}}), list, names, emsg), 1);
  EXPECT_EQ(StoredCriteria(), Rows{"KEEP=k"});
  EXPECT_TRUE(ProtocolEnds('?', "Start -1:Идет формирование SQL отчета"));
  // An empty text runs nothing, not even the block.
  list = Variant("x");
  ASSERT_EQ(Sql("", Criteria({{3, "NEW", "", "", "n", "", ""}}), list, names, emsg), 0);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(names.IsEmpty());
  EXPECT_EQ(StoredCriteria(), Rows{"KEEP=k"});

  // Failures: -100 with emsg and the error line; nothing written.
  struct Case {
    // Each case must fail with -100, carry emsg text containing the given fragment, and empty the
    // list.
    const char* bsql;
    Variant crit;
    const char* emsg;
  } cases[] = {
      {"insert into rep_test_writes values (1)", Variant(), ""},
      {"select 1; delete from rep_test_writes", Variant(), ""},
      {"select * from no_such_table", Variant(), "no_such_table"},
      {"select 1", Criteria({{1, "A", "1", "1); delete from rep_test_writes; --", "", "", ""}}),
       "ORA-01722"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bsql);
    emsg.clear();
    list = Variant("x");
    // These cases are refused: writes, a second statement, an unknown table, and a number
    // criterion holding statement text, which fails as ORA-01722.
    EXPECT_EQ(Sql(c.bsql, c.crit, list, names, emsg), -100);
    EXPECT_NE(emsg, "");
    EXPECT_NE(emsg.find(c.emsg), std::string::npos) << emsg;
    EXPECT_TRUE(list.IsEmpty());
    // The protocol line and the audit both carry emsg exactly as answered.
    EXPECT_TRUE(ProtocolEnds(' ', "Error during GetRepBySql : " + emsg));
    EXPECT_EQ(Audits("Ошибка отчет SQL ", emsg), 1);
  }
  // No case may have written anything to rep_test_writes.
  EXPECT_EQ(Run("select count(*) from rep_test_writes"), "0");
}

TEST_F(KernelReportsTest, HtmlReportAnswersTheBytesOrItsStatus) {
  Variant html;
  std::string emsg;
  ASSERT_EQ(Html(Criteria({{7, "A", "1", "", "x'y", "", ""}}), "rep_test_html", html, emsg), 0);
  // The criterion's number, name, value and number field are rendered into the page, then
  // converted to the single-byte encoding.
  EXPECT_EQ(Bytes(html), Cp1251("<p>7 A=x'y/1 Ё€?</p>"));
  EXPECT_EQ(emsg, "готово");
  EXPECT_TRUE(ProtocolEnds('?', "Start 7:Идет формирование HTML отчета"));
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: 7:HTML отчет сформирован!"));
  EXPECT_EQ(Audits("Запуск отчета HTML...", "rep_test_html"), 1);
  EXPECT_EQ(Audits("Отчет HTML выполнен", "готово"), 1);

  struct Case {
    std::string name;
    Variant crit;
    std::string routine;
    int32_t status;
    // An emsg of "*" means only that some text must be present.
    std::string emsg;  // "*": any text
  } cases[] = {
      {"a result not 0", Criteria({{7, "RESULT", "1", "", "", "", ""}}), "rep_test_html", -202,
       "готово"},
      {"a NULL LOB", Criteria({{7, "NULLHTML", "", "", "", "", ""}}), "rep_test_html", 0,
       "готово"},
      {"ORA-20010 with a line feed",
       Criteria({{7, "FAIL", "", "", "ORA-20010: Нет отчета\nвторая строка", "", ""}}),
       "rep_test_html", -100, " Нет отчета"},
      {"ORA-20010 without", Criteria({{7, "FAIL", "", "", "x ORA-20010:Всё", "", ""}}),
       "rep_test_html", -100, "Всё"},
      {"a routine name carrying SQL", Criteria({{7, "A", "", "", "", "", ""}}),
       "rep_test_html(DOC_ID$ => 1, HTML$ => :HTML$, EMSG$ => :EMSG$); delete from"
       " rep_test_writes; null", -100, "*"},
      {"no criteria", Criteria({}), "rep_test_html", -100, "*"},
      {"a non-numeric number", Criteria({{7, "A", "abc", "", "", "", ""}}), "rep_test_html",
       -100, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    html = Variant("x");
    emsg = "old";
    // Every failing or non-zero case leaves html empty, even when the status is 0 (the NULL LOB
    // case).
    EXPECT_EQ(Html(c.crit, c.routine, html, emsg), c.status);
    EXPECT_TRUE(html.IsEmpty());
    // For ORA-20010 only the text after the code, up to the first line feed, is answered.
    if (c.emsg == "*") {
      EXPECT_NE(emsg, "");
    } else {
      EXPECT_EQ(emsg, c.emsg);
    }
    // A -100 failure writes its protocol line with an empty number.
    if (c.status == -100) {
      EXPECT_TRUE(ProtocolEnds('?', "Выполнено: :HTML отчет не сформирован!"));
    }
  }
  EXPECT_EQ(Run("select count(*) from rep_test_writes"), "0");
}

TEST_F(KernelReportsTest, HtmlReportSavesItsPackedBodyAndRunsReadOnly) {
  Variant html;
  std::string emsg;
  // The previous maximum id is recorded, so the query below sees only the row this call adds.
  const std::string before = Run("select coalesce(max(id), 0) from doc_reports");
  ASSERT_EQ(Html(Criteria({{7, "A", "", "", "v", "", ""}}), "rep_test_html", html, emsg, 0, 1.5f,
                 77),
            0);
  // Committed at the end of the call.
  db::Query q(&server_.Db());
  q.SetSQL("select lob, num_report from doc_reports where id > " + before);
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field("NUM_REPORT").AsInteger(), 77);
  const std::vector<uint8_t> expected = Cp1251("<p>7 A=v/ Ё€?</p>");
  EXPECT_EQ(Bytes(html), expected);
  // The saved LOB is the packed form of exactly the bytes answered to the client.
  EXPECT_EQ(q.Field("LOB").AsBytes(), Packed(std::string(expected.begin(), expected.end())));
  q.Close();
  // The commit ends this connection's read transaction.
  server_.Db().Commit();

  // Read-only data: a write inside the routine fails.
  EXPECT_EQ(Html(Criteria({{7, "WRITE", "", "", "", "", ""}}), "rep_test_html", html, emsg, 1),
            -100);
  EXPECT_NE(emsg, "");
  EXPECT_EQ(Html(Criteria({{7, "WRITE", "", "", "", "", ""}}), "rep_test_html", html, emsg, 0),
            0);
  EXPECT_EQ(Run("select count(*) from rep_test_writes"), "1");  // committed at the call's end
  // Other tests expect rep_test_writes to be empty, so the committed row is removed.
  Run("delete from rep_test_writes");
}

// The stored file goes into a folder of the call's own under REPORTS, where the command runs;
// the folder goes with the call, and no other file of REPORTS is written or deleted.
TEST_F(KernelReportsTest, HtmlReportRunsOnlyAConfiguredCommandWithItsFileInAFolderOfTheCall) {
  const fs::path folder = server_.DownloadFolder("REPORTS");
  // REPORTS starts empty. The copy target sits in its parent, outside the folder, so a copy found
  // there can only come from the configured command.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path copied = folder.parent_path() / "copied.txt";
  fs::remove(copied);
  // Only the command named "copy" is configured; it copies out.txt from the folder it runs in.
  server_.WriteSettings("", "\"REPORTS\"=\"" + folder.string() + "\"",
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\ReportCommands]\n"
                        "\"copy\"=\"/bin/cp out.txt " + copied.string() + "\"");
  Variant html;
  std::string emsg;
  // The CN, FN and PN criteria name the command, the stored document and the file name to write.
  const auto run = [&](const char* cn, const std::string& fn, const char* pn) {
    return Html(Criteria({{7, "CN", "", "", cn, "", ""}, {7, "FN", "", "", fn, "", ""},
                          {7, "PN", "", "", pn, "", ""}}),
                "rep_test_html", html, emsg);
  };
  const auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Another call's file, or any other, of the same name: neither written nor deleted.
  std::ofstream(folder / "out.txt") << "чужой файл";
  // Besides it, only the server's lock file, which stays while the server runs.
  const auto untouched = [&] {
    EXPECT_EQ(read(folder / "out.txt"), "чужой файл");
    EXPECT_EQ(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                            [](const fs::directory_entry& entry) {
                              return !entry.path().filename().string().starts_with("server-");
                            }),
              1);
  };

  // A numbered session current: the criteria are still read where the report stored them.
  int32_t number = 0;
  // Taking session number 1 first checks that the criteria are still found where the report stored
  // them, not in that session.
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  ASSERT_EQ(run("copy", std::to_string(kStoredFile), "out.txt"), 0);
  EXPECT_EQ(read(copied), "содержимое файла");  // the command found it where it ran
  EXPECT_TRUE(ProtocolEnds('?', "Команда отчета copy выполнена: код 0"));
  untouched();

  fs::remove(copied);
  struct Case {
    const char *cn, *pn;
    std::string fn;
  } refused[] = {
      {"rm -rf /", "out.txt", std::to_string(kStoredFile)},
      {"copy", "../out.txt", std::to_string(kStoredFile)},
      {"copy", "/tmp/out.txt", std::to_string(kStoredFile)},
      {"copy", ".hidden", std::to_string(kStoredFile)},
      {"copy", "out.txt", "999999"},  // no such file: the command runs, cp finds nothing
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.cn) + " " + c.pn);
    // Every refusal still answers 0. What it refuses is running the command or writing the file,
    // and untouched() confirms the folder is unchanged.
    EXPECT_EQ(run(c.cn, c.fn, c.pn), 0);
    EXPECT_FALSE(fs::exists(copied));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "out.txt"));
    untouched();
  }
  EXPECT_TRUE(ProtocolEnds('?', "Команда отчета rm -rf / не настроена: ничего не запущено"));
  EXPECT_TRUE(ProtocolEnds('?', "Файл отчета .hidden не записан: нужно имя файла в папке REPORTS;"
                                " ничего не запущено"));
  EXPECT_TRUE(ProtocolEnds('?', "Указанный файл отсутствует в базе данных out.txt"));
  EXPECT_TRUE(ProtocolEnds('?', "Команда отчета copy выполнена: код 1"));
}

TEST_F(KernelReportsTest, RunProcedureAnswersTheRefreshListOrItsStatus) {
  std::string emsg;
  Variant list;
  // Session -1 selects no numbered session; the criteria number 5 shows up in the protocol lines.
  ASSERT_EQ(Procedure("rep_test_proc", Criteria({{5, "A", "", "", "x", "", ""}}), -1, emsg, list),
            0);
  EXPECT_EQ(emsg, "A=x");
  // The row holds the routine, an empty field, emsg, a result of 0, a nested list of two rows and
  // an empty nested list.
  EXPECT_EQ(TableRows(list), Rows{"rep_test_proc||A=x|0|[100|1;101|2]|[]"});
  core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  EXPECT_EQ(table.GetNested(0, 5).TypesCount(), 1);
  EXPECT_TRUE(ProtocolEnds('?', "Start 5:Идет обработка процедуры"));
  EXPECT_TRUE(ProtocolEnds('?', "Выполнено: 5:Процедура выполнена!"));
  EXPECT_EQ(Audits("Запуск процедуры...", "rep_test_proc"), 1);
  EXPECT_EQ(Audits("Процедура выполнена", "A=x"), 1);

  struct Case {
    std::string name;
    std::string routine;
    Variant crit;
    int32_t status;
    std::string emsg;
  } cases[] = {
      {"a result below 0", "rep_test_proc", Criteria({{5, "R", "-1", "", "", "", ""}}), -202, "A="},
      {"a result above 0", "rep_test_proc", Criteria({{5, "R", "3", "", "", "", ""}}), 0, "A="},
      {"ORA-20010", "rep_test_proc",
       Criteria({{5, "FAIL", "", "", "ORA-20010: Отказ\nстрока", "", ""}}), -100, " Отказ"},
      {"a name carrying SQL", "rep_test_proc(EMSG$ => :EMSG$); delete from rep_test_writes; null",
       Criteria({}), -100, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list = Variant("x");
    EXPECT_EQ(Procedure(c.routine, c.crit, -1, emsg, list), c.status);
    // The list is filled only when the status is 0. A negative result gives -202, while a positive
    // one still counts as success.
    EXPECT_EQ(list.IsEmpty(), c.status != 0);
    if (c.emsg == "*") {
      EXPECT_NE(emsg, "");
    } else {
      EXPECT_EQ(emsg, c.emsg);
    }
  }
  EXPECT_TRUE(testing::HasMessageEnding(Protocol(), ' ', "Error during RunProcedure : ORA-20010: Отказ"));
}

TEST_F(KernelReportsTest, RunCritSetsTheCriteriaOfANumberedSession) {
  const auto seen = [&](const std::string& purpose) {
    std::string error;
    int32_t rc = 0;
    // A block runs in the session with this purpose and raises its stored criteria as the
    // exception text, which comes back in error.
    server_.Control().Call<&testing::IKernelControl::Exec>(
        usernum_, purpose,
        "do $$ begin raise exception 'seen:%', (select coalesce(string_agg(cr_name || '=' ||"
        " \"cr_value#0\", ','), '') from unnest(types_criteries.get_criteries())); end $$",
        error, rc);
    const auto at = error.find("seen:");
    // The text between "seen:" and the next line feed is taken: "…seen:A=x\n…" gives "A=x".
    // Without the marker, the whole error is returned.
    return at == std::string::npos ? error : error.substr(at + 5, error.find('\n', at) - at - 5);
  };
  ASSERT_EQ(Crit(Criteria({{1, "A", "", "", "на сессии 3", "", ""}}), 3), 0);
  EXPECT_EQ(seen("DocFormz3"), "A=на сессии 3");
  std::string emsg;
  Variant list;
  // RunProcedure on session 3 replaces the criteria that RunCrit stored there.
  ASSERT_EQ(Procedure("rep_test_proc", Criteria({{1, "A", "", "", "позже", "", ""}}), 3, emsg,
                      list),
            0);
  EXPECT_EQ(emsg, "A=позже");
  EXPECT_EQ(seen("DocFormz3"), "A=позже");
  // Without rows only CLEAR runs.
  ASSERT_EQ(Crit(Criteria({}), 3), 0);
  EXPECT_EQ(seen("DocFormz3"), "");
  // A failure: -100 with its line.
  EXPECT_EQ(Crit(Criteria({{1, "A", "x", "", "", "", ""}}), 3), -100);
  EXPECT_TRUE(ProtocolEnds(' ', "Error during RunCrit : ORA-01722: invalid number"));
}

// Past the cap on numbered sessions (32) neither sets anything anywhere.
TEST_F(KernelReportsTest, ASessionPastTheCapSetsNothing) {
  // Numbered sessions are handed out 1 to 32 in order, so 33 names none.
  for (int32_t n = 1; n <= 32; ++n) {
    int32_t number = 0;
    kernel_->Call<&IKernel::DocFGetNumSession>(number);
    ASSERT_EQ(number, n);
  }
  EXPECT_EQ(Crit(Criteria({{1, "A", "", "", "b", "", ""}}), 33), -100);
  EXPECT_TRUE(ProtocolEnds(' ', "Error during RunCrit : Не найдена сессия 33"));
  std::string emsg;
  Variant list;
  EXPECT_EQ(Procedure("rep_test_proc", Criteria({}), 33, emsg, list), -100);
  EXPECT_EQ(emsg, "Не найдена сессия 33");
  EXPECT_TRUE(list.IsEmpty());
  // "Kernel" got nothing either.
  EXPECT_EQ(StoredCriteria(), Rows{});
}

// The report queries of the Access tests: Report's fields, named in other cases, the memo of the
// third row long enough for long-value pages; and Итоги's.
Variant AccessQueries(const std::string& report_query = "") {
  // Row 2 carries a blank query text. Passing report_query replaces only Report's query.
  return immediate_reports::testing::AccessQueryList(
      {{1, "REPORT", "", report_query.empty()
                             ? "select 'Мир ' || g as name, g * 10 as Cnt,"
                               " timestamp '2024-02-29 10:11:12' + g * interval '1 day' as dt,"
                               " g * 1.25 as amount, g / 4.0 as rate, repeat('заметка ', g * 200) as note,"
                               " g % 2 = 0 as flag from generate_series(1, 3) g"
                             : report_query, ""},
       {2, "", "", "   ", ""},
       {3, "итоги", "", "select g as \"Код\", 'Ёлка ' || g as \"Группа\" from generate_series(1, 2) g", ""}});
}

TEST_F(KernelReportsTest, AccessReportAnswersTheTemplateFilledByItsQueries) {
  Variant listout;
  std::string emsg = "old";
  int32_t rc = 1;
  kernel_->Call<&IKernel::GetRepBySqlAccess>(immediate_reports::testing::kAccessReportDocument,
                                             AccessQueries(), Criteria({{7, "A", "", "", "", "", ""}}),
                                             listout, emsg, 1, rc);
  ASSERT_EQ(rc, 0) << emsg;
  EXPECT_EQ(emsg, "");
  // The process id keeps concurrent test processes from sharing the file.
  const fs::path file = fs::temp_directory_path() / ("kernel_access_" + std::to_string(::getpid()) + ".mdb");
  {
    std::ofstream out(file, std::ios::binary);
    core::UnpackStream(listout, out);
  }
  // Both readers read the rows back; autonumbers go on from the template's counter.
  const auto report = jet::testing::ReadWithMdbJson(file, "Report");
  ASSERT_EQ(report.size(), 3u);
  // Autonumbering continues from the template's counter, so the first row gets 101.
  EXPECT_EQ(report[0].at("ID"), 101);
  EXPECT_EQ(report[0].at("NAME"), "Мир 1");
  EXPECT_EQ(report[2].at("CNT"), 30);
  // Row index 1 has g = 2, and 2024-02-29 plus 2 days is 2024-03-02, since 2024 is a leap year.
  EXPECT_EQ(report[1].at("DT"), "2024-03-02T10:11:12");
  // With g = 3 the memo repeats the word 600 times, which is long enough to need long-value pages.
  EXPECT_EQ(report[2].at("NOTE").get<std::string>().size(), std::string("заметка ").size() * 600);
  EXPECT_EQ(jet::testing::ReadWithMdbReader(file, "Итоги").size(), 2u);
  EXPECT_EQ(jet::testing::CountWithMdbCount(file, "Итоги"), 2);
  fs::remove(file);
  EXPECT_TRUE(ProtocolEnds('?', "Access отчет.Номер шаблона = " + std::to_string(immediate_reports::testing::kAccessTemplateFile)));
  EXPECT_TRUE(ProtocolEnds('?', "Access отчет.Успешное завершение"));
  EXPECT_EQ(Audits("Отчет SQL сформирован", "select g as \"Код\", 'Ёлка ' || g as \"Группа\" from generate_series(1, 2) g"), 1);
}

TEST_F(KernelReportsTest, AccessReportRefusalsAndMissingTemplates) {
  struct Case {
    int32_t regime;
    std::string query;
    int32_t rc;
    std::string emsg;
    std::string line;
  };
  // Each case gives the status, emsg and protocol line to expect. The template-file regime answers
  // 0 with its message and no output.
  const std::vector<Case> cases = {
      {immediate_reports::testing::kAccessReportDocument, "select 1 as no_such", -100,
       "field NO_SUCH is not in table Report", "Access отчет.Ошибка"},
      {immediate_reports::testing::kAccessReportDocument, "select repeat('x', 101) as name", -100,
       "field NAME of table Report: the text is longer than the field's 100 characters", "Access отчет.Ошибка"},
      {immediate_reports::testing::kAccessTemplateFile, "", 0,
       "Access отчет.Нет номера шаблона - обработка бессмыслена", "Access отчет.Нет номера шаблона - обработка бессмыслена"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emsg);
    Variant listout = Variant("x");
    std::string emsg;
    int32_t rc = 1;
    kernel_->Call<&IKernel::GetRepBySqlAccess>(c.regime, AccessQueries(c.query), Criteria({}), listout, emsg, 0, rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(emsg, c.emsg);
    // listout starts as a string, so this checks that every case cleared it.
    EXPECT_TRUE(listout.IsEmpty());
    EXPECT_TRUE(ProtocolEnds('?', c.line));
    // Only failures also write the "Error during" line.
    if (c.rc != 0) {
      EXPECT_TRUE(ProtocolEnds(' ', "Error during GetRepBySqlAccess : " + c.emsg));
    }
  }
}

TEST(KernelReportsUnregisteredTest, EveryOperationAnswers202) {
  // This connection never logs in, so every report operation answers -202.
  auto kernel = KernelServer::Get().NewKernel();
  Variant a, b;
  std::string emsg;
  int32_t rc = 0;
  kernel->Call<&IKernel::GetRepBySql>(std::string("select 1"), a, b, Variant(), emsg, 0, rc);
  EXPECT_EQ(rc, -202);
  kernel->Call<&IKernel::GetRepHtml>(Variant(), std::string("f"), a, emsg, 0, 0.f, 0, rc);
  EXPECT_EQ(rc, -202);
  kernel->Call<&IKernel::GetRepBySqlAccess>(1, Variant(), Variant(), a, emsg, 0, rc);
  EXPECT_EQ(rc, -202);
  kernel->Call<&IKernel::RunProcedure>(std::string("f"), Variant(), -1, emsg, a, rc);
  EXPECT_EQ(rc, -202);
  kernel->Call<&IKernel::RunCrit>(Variant(), -1, rc);
  EXPECT_EQ(rc, -202);
}

}  // namespace
}  // namespace talvex::kernel
