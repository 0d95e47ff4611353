// The criteria block, a criterion's value, routine names, error texts, the template number and
// the history body, against a database of the suite's own.
#include "server/immediate_reports/criteria_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/session_suite.h"
#include "server/core/tables/any_array.h"
#include "server/immediate_reports/access_report.h"
#include "server/immediate_reports/report_history.h"
#include "server/immediate_reports/tests/report_routines.h"

namespace talvex::immediate_reports {
namespace {

using testing::Criteria;

class CriteriaBlockTest : public talvex::testing::SessionSuite {
 protected:
  static void SetUpTestSuite() {
    SessionSuite::SetUpTestSuite();
    // A REPORTS kind and another, each with an RMDB property, and one document of each.
    Prepare({"insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
             " (904, 24001, 24001, 0, 'Отчеты', 'REPORTS'), (904, 24002, 24002, 0, 'Иное', 'OTHER')",
             "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr) values"
             " (24011, 24001, 'RMDB'), (24012, 24002, 'RMDB')",
             "insert into documents_tree (document_id, dockind_id) values (24021, 24001),"
             " (24022, 24002), (24023, 24001)",
             "insert into doc_properties (document_id, docprop_id, repeat, multi, plural,"
             " doc_prop_value) values (24021, 24011, 0, 0, 0, ' 812 '), (24022, 24012, 0, 0, 0, '813'),"
             " (24023, 24011, 0, 0, 0, 'шаблон')"});
  }

  // The stored criteria as "name|n0|n1|v0|v1|v2" rows, in GET_CRITERIES' order.
  static std::vector<std::string> Stored() {
    db::Query q(session_.get());
    q.SetSQL("select cr_name, cr_number#0, cr_number#1, cr_value#0, cr_value#1, cr_value#2"
             " from unnest(types_criteries.get_criteries())");
    q.Execute();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) {
      std::string row;
      for (int i = 0; i < q.FieldCount(); ++i) {
        row += (i ? "|" : "") + (q.FieldIsNull(i) ? std::string("null") : q.Field(i).AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(CriteriaBlockTest, RowsAreStoredBoundByNameWithTheLaterOfOneNameKept) {
  RunCriteria(*session_, CriteriaTable(Criteria({
                             {7, "Б", "1", "2.5", "O'Brien", "\\'; drop table x; --", ""},
                             {0, "А", "", " -3 ", "a", "b", "c"},
                             {0, "Б", "8", "", "поздний", "", ""},
                         })));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"А|null|-3|a|b|c", "Б|8|null|поздний|null|null"}));
  EXPECT_EQ(CriterionValue(*session_, "А"), "a");
  EXPECT_EQ(CriterionValue(*session_, "нет такого"), "");

  // A quote stays inside its value; numbers may come as number cells.
  RunCriteria(*session_, CriteriaTable(Criteria({{1, "Q", 4, 5.25, "O'Brien", "'", "''"}},
                                                core::akFloat)));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Q|4|5.25|O'Brien|'|''"}));

  // Without rows only CLEAR runs.
  RunCriteria(*session_, CriteriaTable(Criteria({})));
  EXPECT_TRUE(Stored().empty());
  RunCriteria(*session_, CriteriaTable(Variant()));
  EXPECT_TRUE(Stored().empty());
}

TEST_F(CriteriaBlockTest, ANumberCellThatIsNoNumberFailsAndStoresNothing) {
  RunCriteria(*session_, CriteriaTable(Criteria({{1, "keep", "1", "2", "x", "", ""}})));
  for (const char* bad : {"1); begin null; end; --", "abc", "1,5", "0x10"}) {
    SCOPED_TRACE(bad);
    try {
      RunCriteria(*session_, CriteriaTable(Criteria({{1, "A", "1", bad, "", "", ""}})));
      ADD_FAILURE() << "accepted";
    } catch (const db::OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 1722);
    }
    EXPECT_EQ(Stored(), (std::vector<std::string>{"keep|1|2|x|null|null"}));
  }
}

// The largest table a client may send is stored whole in one statement; a larger one, in rows
// or in bytes, is refused before anything reaches the database.
TEST_F(CriteriaBlockTest, TablesPastTheCriteriaCapOrTheirBytesAreRefused) {
  const auto table = [](int32_t rows) {
    std::vector<std::vector<core::AnyArrayArg>> list;
    for (int32_t i = 0; i < rows; ++i) {
      list.push_back({1, "c" + std::to_string(i), "", "", "", "", ""});
    }
    return Criteria(list);
  };
  RunCriteria(*session_, CriteriaTable(table(kMaxCriteria)));
  EXPECT_EQ(Stored().size(), static_cast<std::size_t>(kMaxCriteria));
  try {
    CriteriaTable refused(table(kMaxCriteria + 1));
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Критериев 10001, допустимо не более 10000");
  }
  // A table that would inflate past its bytes is refused as it inflates.
  const auto text = [](std::size_t bytes) {
    return Criteria({{1, "A", "", "", std::string(bytes, 'x'), "", ""}});
  };
  EXPECT_EQ(CriteriaTable(text(kMaxCriteriaBytes - 1000)).Count(), 1);
  try {
    CriteriaTable refused(text(kMaxCriteriaBytes));
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Критерии занимают более 4194304 байт");
  }
}

TEST_F(CriteriaBlockTest, TheReportNumberIsRowZerosFirstCell) {
  EXPECT_EQ(CriteriaTable(Criteria({{42, "A", "", "", "", "", ""}})).ReportNumber(), 42);
  EXPECT_EQ(CriteriaTable(Criteria({})).ReportNumberOr(-1), -1);
  EXPECT_ANY_THROW(CriteriaTable(Criteria({})).ReportNumber());
  EXPECT_ANY_THROW(CriteriaTable(Variant("no table")));
}

TEST(RoutineNameTest, OnlyIdentifiersMaybeQualifiedPass) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"report_html", true},       {"pkg.report$1", true},     {"owner.pkg.f#2", true},
      {"_x", true},                {"", false},                {"1abc", false},
      {"a.b.c.d", false},          {"a..b", false},            {"a.", false},
      {"f(1); drop table x", false}, {"f --", false},          {"\"F\"", false},
      {"f\n", false},              {"имя", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRoutineName(c.name), c.ok) << c.name;
}

TEST(ReportErrorTextTest, TheTextAfterOra20010UpToTheLineFeed) {
  struct Case {
    const char* message;
    const char* text;
  } cases[] = {
      {"ORA-20010: Нет данных\nORA-06512: at line 3", " Нет данных"},
      {"ORA-06550: x ORA-20010:Без перевода строки", "Без перевода строки"},
      {"ORA-20010:", ""},
      {"ORA-01403: no data found", "ORA-01403: no data found"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportErrorText(c.message), c.text) << c.message;
}

TEST_F(CriteriaBlockTest, TemplateNumberIsTheRmdbFieldOfAReportsDocument) {
  EXPECT_EQ(TemplateNumber(*session_, 24021), 812);
  EXPECT_EQ(TemplateNumber(*session_, 24022), -1);  // not a REPORTS document
  EXPECT_EQ(TemplateNumber(*session_, 24023), -1);  // no number
  EXPECT_EQ(TemplateNumber(*session_, 999999), -1);
}

TEST_F(CriteriaBlockTest, AHistoryBodyIsStoredPacked) {
  db::Query q(session_.get());
  q.SetSQL("begin :ID := pkg_mdb_report.ins_report(num_report => 5,"
           " criteries$ => types_criteries.get_criteries, date$ => sysdate, errm => :E); end;");
  q.DeclareVariable("ID", db::otFloat);
  q.DeclareVariable("E", db::otString);
  q.Execute();
  const double id = q.GetVariable("ID").AsFloat();
  const std::vector<uint8_t> packed = PackReportBody("<html>тело</html>");
  EXPECT_TRUE(SaveReportBody(*session_, id, packed));
  EXPECT_FALSE(SaveReportBody(*session_, id + 1000, packed));
  db::Query read(session_.get());
  read.SetSQL("select lob, num_report from doc_reports where id = :ID");
  read.DeclareVariable("ID", db::otFloat);
  read.SetVariable("ID", id);
  read.Execute();
  ASSERT_FALSE(read.Eof());
  EXPECT_EQ(read.Field("LOB").AsBytes(), packed);
  EXPECT_EQ(read.Field("NUM_REPORT").AsInteger(), 5);
  session_->Rollback();
}

}  // namespace
}  // namespace talvex::immediate_reports
