// The value search and the analytic query as a registered client, over IIOP against the test
// server, their pages compared with direct queries of the search fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/kernel/tests/search_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::Column;
using testing::DirectColumn;
using testing::HasLine;
using testing::HasLineEnding;
using testing::IKernelControl;
using testing::kKind1Filter;
using testing::Loaded;
using testing::TextTable;

// Builds the kinds argument: a null-aware one-column integer table with one row per element of
// `kinds`, kept in the given order and returned through SaveToVariant(true).
Variant Kinds(const std::vector<int32_t>& kinds) {
  core::TAnyArray t = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  for (int32_t kind : kinds) t.AddRow({kind});
  return t.SaveToVariant(true);
}

// One call of DocFSearchXMLValueFetch and what came back.
struct ValueFetch {
  // The first position of the page. Later pages pass the endpos that the previous call returned.
  int32_t startpos = 0;
  // The number of documents a page should hold. The tests also pass 0, -1 (read everything) and
  // -2, which is refused.
  int32_t fetchcount = 10;
  // The query slot. Calls that share a tag continue one cursor. The tests expect 12 to be refused
  // with -1000 and -1 with -201.
  int32_t querytag = 3;
  Variant orderby = TextTable({{"dt.document_id", "asc"}, {"pl.plural", "asc"}}, 2);
  std::string doc_like{};
  // Kinds and names pair up by position: integer DOCUMENT_ID, integer PLURAL and string P_70012.
  Variant kinds = Kinds({core::akInteger, core::akInteger, core::akString});
  Variant names = TextTable({{"DOCUMENT_ID"}, {"PLURAL"}, {"P_70012"}}, 1);

  Variant list{};
  // None of the tests expects -5, so an output the call never writes fails an expectation.
  int32_t endpos = -5;
  int32_t lasttag = -5;
  int32_t count = -5;
  int32_t res = -5;
};

// One call of DocFSearchXMLValueAnalitics and what came back.
struct Analytics {
  std::string xml = kKind1Filter;
  int32_t fetchcount = 9;
  int32_t startpos = 0;
  // Set to 1 only in the read-only test, where pending work of the session gets committed.
  int32_t readonly_data = 0;
  // An optional list of document ids. The by-id case passes them out of order and gets them back
  // ascending.
  Variant ids{};
  int32_t aregime = 2;
  // Extra SQL that goes into the statement. The failed-statement test shows it placed just before
  // ORDER BY t.DOCUMENT_ID.
  std::string dop_query{};

  Variant names{};
  Variant list{};
  int32_t count = -5;
  int32_t endpos = -5;
  // All outputs start at -5 for the same reason as in ValueFetch.
  int32_t rcode = -5;
};

// Each Run overload sends one remote call on the logged-in kernel stub and returns its struct with
// the outputs filled in. Continue chains the analytic pages.
class ValueSearchTest : public testing::LoggedInTest {
 protected:
  // The fixture is built once for the whole suite, so every test reads the same documents of kind
  // 7001.
  static void SetUpTestSuite() { testing::MakeSearchFixture(); }

  using testing::LoggedInTest::Run;
  // Takes the struct by value, so the caller's inputs stay as they were. Arguments the tests never
  // vary are passed as 0 or empty strings.
  ValueFetch Run(ValueFetch f) {
    kernel_->Call<&IKernel::DocFSearchXMLValueFetch>(
        std::string(kKind1Filter), f.startpos, f.fetchcount, f.querytag, f.orderby, 0, f.list,
        f.endpos, f.lasttag, 0, std::string(), std::string(), f.doc_like, f.kinds, f.names,
        f.count, f.res);
    return f;
  }
  // The header argument is an empty two-column text table, and the literal 1 is passed unchanged
  // in every call.
  Analytics Run(Analytics a) {
    kernel_->Call<&IKernel::DocFSearchXMLValueAnalitics>(
        a.xml, a.names, a.count, a.list, a.fetchcount, a.startpos, a.endpos, 1,
        TextTable({}, 2), a.readonly_data, a.ids, a.aregime, a.dop_query, a.rcode);
    return a;
  }
  // Copies every input, including fetchcount, and only moves startpos to the previous endpos. The
  // stale outputs in the copy are overwritten by the call.
  Analytics Continue(const Analytics& a) {
    Analytics next = a;
    next.startpos = a.endpos;
    return Run(next);
  }

  // Rows "id:plural" of the value statement of kind 7001, in its order.
  static std::vector<std::string> ValueRows() {
    return DirectColumn(
        "select dt.document_id || ':' || p from documents_tree dt,"
        " generate_series(0, dt.document_id % 3) p where dt.dockind_id = 7001 order by 1");
  }
  // The rows a value page holds: up to and with the row that makes `count` + 1 documents.
  static std::vector<std::string> ValuePageOf(const std::vector<std::string>& rows,
                                              std::size_t& from, int32_t count) {
    std::vector<std::string> page;
    int32_t counted = 0;
    while (from < rows.size() && counted <= count) {
      if (rows[from].ends_with(":0")) ++counted;
      page.push_back(rows[from++]);
    }
    return page;
  }
  // Joins column 0 and column 1 row by row into "id:plural", the same shape as ValueRows. Column 1
  // must have at least as many entries as column 0.
  static std::vector<std::string> PairsOf(const Variant& list) {
    const std::vector<std::string> ids = Column(list, 0), plurals = Column(list, 1);
    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < ids.size(); ++i) pairs.push_back(ids[i] + ":" + plurals[i]);
    return pairs;
  }
};

TEST_F(ValueSearchTest, PagesCountDocumentsByPluralAndTheTagCountsSearches) {
  const std::vector<std::string> rows = ValueRows();
  std::size_t from = 0;
  // The first call on tag 3 is expected to return res 10, count 200 and endpos 11, which matches
  // the ten documents plus the first row of the eleventh that ValuePageOf cuts.
  ValueFetch f = Run(ValueFetch{});
  EXPECT_EQ(f.res, 10);
  EXPECT_EQ(f.lasttag, 1101);
  EXPECT_EQ(f.count, 200);
  EXPECT_EQ(f.endpos, 11);
  EXPECT_EQ(PairsOf(f.list), ValuePageOf(rows, from, 10));
  // Column 2 carries P_70012 as text. The first row's cell is "m700001_0".
  EXPECT_EQ(Column(f.list, 2).at(0), "m700001_0");

  // Collects every page so the concatenation can be compared with the whole statement.
  std::vector<std::string> read = PairsOf(f.list);
  // The loop is capped at 100 pages so that a cursor which never answers -202 still ends the test.
  for (int page = 0; page < 100 && f.res != -202; ++page) {
    const int32_t startpos = f.endpos;
    f = Run(ValueFetch{.startpos = startpos, .fetchcount = 10});
    // Continuing the same search keeps lasttag at 1101.
    EXPECT_EQ(f.lasttag, 1101);
    if (f.res == -202) {
      // The call past the end leaves endpos at the position it was given.
      EXPECT_EQ(f.endpos, startpos);
      break;
    }
    // On continuation pages, res is expected to equal the new endpos.
    EXPECT_EQ(f.res, f.endpos);
    EXPECT_EQ(PairsOf(f.list), ValuePageOf(rows, from, 10)) << startpos;
    const std::vector<std::string> pairs = PairsOf(f.list);
    read.insert(read.end(), pairs.begin(), pairs.end());
  }
  // The pages together must give every row exactly once, in the statement's order.
  EXPECT_EQ(read, rows);
  // A new search from position 0 on the same tag moves lasttag to 1102, so the tag counts searches
  // rather than pages.
  EXPECT_EQ(Run(ValueFetch{}).lasttag, 1102);

  // Without PLURAL among the columns the first page holds every row.
  ValueFetch whole = Run(ValueFetch{.querytag = 4,
                                    .kinds = Kinds({core::akInteger, core::akString}),
                                    .names = TextTable({{"DOCUMENT_ID"}, {"P_70012"}}, 1)});
  // With fetchcount still 10, column 1 holds as many cells as the statement has rows.
  EXPECT_EQ(Column(whole.list, 1).size(), rows.size());
}

TEST_F(ValueSearchTest, ColumnsMapByFieldName) {
  // NOPE names no field: column 1 takes P_70011 and column 2 PLURAL.
  ValueFetch f = Run(ValueFetch{
      .fetchcount = 1,
      .doc_like = "AND dt.document_id = 700002",
      .kinds = Kinds({core::akInteger, core::akInteger, core::akInteger}),
      .names = TextTable({{"DOCUMENT_ID"}, {"NOPE"}, {"P_70011"}, {"PLURAL"}}, 1)});
  // Asks for one document; with four names and three kinds, the mapping is described in the
  // comment above.
  EXPECT_EQ(f.res, 1);
  // 700002 % 13 = 4; 700002 % 3 = 0: one row.
  EXPECT_EQ(Column(f.list, 1), (std::vector<std::string>{"4"}));
  EXPECT_EQ(Column(f.list, 2), (std::vector<std::string>{"0"}));
}

TEST_F(ValueSearchTest, NullTakesTheSubstituteOfItsKind) {
  // 700005 has no value of 70011 (every fifth): each kind's substitute.
  struct Case {
    int32_t kind;
    const char* cell;
  };
  // Integer and float nulls are expected to read "-1000000000", byte nulls "0" and string nulls
  // empty.
  for (const Case& c : {Case{core::akInteger, "-1000000000"}, Case{core::akFloat, "-1000000000"},
                        Case{core::akByte, "0"}, Case{core::akString, ""}}) {
    // Even with fetchcount 0, the one matching document comes back and res is 0.
    ValueFetch f = Run(ValueFetch{.fetchcount = 0,
                                  .doc_like = "AND dt.document_id = 700005",
                                  .kinds = Kinds({c.kind}),
                                  .names = TextTable({{"P_70011"}}, 1)});
    EXPECT_EQ(f.res, 0) << c.kind;
    EXPECT_EQ(Column(f.list, 0).at(0), c.cell) << c.kind;
  }
  ValueFetch date = Run(ValueFetch{.fetchcount = 0,
                                   .doc_like = "AND dt.document_id = 700005",
                                   .kinds = Kinds({core::akDateTime}),
                                   .names = TextTable({{"P_70011"}}, 1)});
  // A null date comes back as a datetime whose double value is -1.
  EXPECT_DOUBLE_EQ(Loaded(date.list).GetValue(0, 0).ToDouble(), -1);
}

TEST_F(ValueSearchTest, SlotsCloseAndRefuseNumbersPastThePool) {
  // Tag 0 is accepted as a slot and starts its own count at 1101.
  EXPECT_EQ(Run(ValueFetch{.querytag = 0}).lasttag, 1101);
  // A fetchcount of -2 on the open slot 0 is refused with -202.
  EXPECT_EQ(Run(ValueFetch{.fetchcount = -2, .querytag = 0}).res, -202);
  EXPECT_EQ(Run(ValueFetch{.startpos = 11, .querytag = 0}).res, -202);  // closed
  // The log size is taken first so that only lines written by the next call are searched.
  const std::size_t log_from = server_.LogSize();
  // Slot 12 is refused with -1000, and the server log gets a line ending in the quoted text with
  // the number 12.
  EXPECT_EQ(Run(ValueFetch{.querytag = 12}).res, -1000);
  EXPECT_TRUE(HasLineEnding(server_.Log(log_from), ' ', "(Превышение буфера запросов = 12)"));
  EXPECT_EQ(Run(ValueFetch{.querytag = -1}).res, -201);
  // No hits: the empty table of the client's columns, no Tag counted.
  ValueFetch none = Run(ValueFetch{.querytag = 5, .doc_like = "AND dt.document_id < 0"});
  EXPECT_EQ(none.res, 0);
  EXPECT_EQ(none.count, 0);
  // Even without hits, the list declares all three of the client's column kinds.
  EXPECT_EQ(Loaded(none.list).TypesCount(), 3);
  // Slot 5's first search with hits still reports 1101, because the empty search was not counted.
  EXPECT_EQ(Run(ValueFetch{.querytag = 5}).lasttag, 1101);
  // Read all: every row, then the slot's cursor is closed.
  ValueFetch all = Run(ValueFetch{.fetchcount = -1, .querytag = 6});
  // Reading everything answers res 1000000000 instead of a position.
  EXPECT_EQ(all.res, 1000000000);
  EXPECT_EQ(PairsOf(all.list), ValueRows());
  // Continuing from the returned endpos on slot 6 gets -202.
  EXPECT_EQ(Run(ValueFetch{.startpos = all.endpos, .querytag = 6}).res, -202);
}

TEST_F(ValueSearchTest, AnalyticsColumnsPagesAndEnd) {
  // The expected ids in numeric order, as strings like those Column returns.
  const std::vector<std::string> ids =
      DirectColumn("select document_id from documents_tree where dockind_id = 7001 order by 1");
  // With the default fetchcount of 9, the first page is expected to hold ten rows, with count and
  // endpos 10 and rcode 9.
  Analytics a = Run(Analytics{});
  EXPECT_EQ(a.rcode, 9);
  EXPECT_EQ(a.count, 10);
  EXPECT_EQ(a.endpos, 10);
  // names is a single row whose cells are the column names. The header joins them with a trailing
  // space after each.
  const core::TAnyArray names = Loaded(a.names);
  ASSERT_EQ(names.Count(), 1);
  std::string header;
  for (int32_t c = 0; c < names.TypesCount(); ++c) header += VarToStr(names.GetValue(0, c)) + " ";
  EXPECT_EQ(header, "DOCUMENT_ID DOC_DESCR EVENT_DATE VALUE_SUM HAS_PARENT ");
  const core::TAnyArray page = Loaded(a.list);
  EXPECT_EQ(page.Types(0), core::akInteger);
  EXPECT_EQ(page.Types(1), core::akString);
  EXPECT_EQ(page.Types(2), core::akDateTime);
  EXPECT_EQ(page.Types(3), core::akFloat);
  EXPECT_EQ(page.Types(4), core::akByte);
  EXPECT_EQ(Column(a.list, 0), std::vector<std::string>(ids.begin(), ids.begin() + 10));
  // 700001 has no event (date -1) and values 1 (70011) and no number in 70012.
  EXPECT_DOUBLE_EQ(page.GetValue(0, 2).ToDouble(), -1);
  EXPECT_EQ(VarToStr(page.GetValue(0, 3)), std::to_string(700001 % 13));

  // Starting at 10, the second page holds ids 10 to 19 and answers rcode 20.
  Analytics next = Continue(a);
  EXPECT_EQ(next.rcode, 20);
  EXPECT_EQ(Column(next.list, 0), std::vector<std::string>(ids.begin() + 10, ids.begin() + 20));
  // Read the rest: the end closes the query.
  next.fetchcount = -1;
  next = Continue(next);
  EXPECT_EQ(next.endpos, -1);
  EXPECT_EQ(Column(next.list, 0), std::vector<std::string>(ids.begin() + 20, ids.end()));
  // Asking for a position on the closed query is expected to give -201.
  next.startpos = 300;
  next.fetchcount = 9;
  EXPECT_EQ(Run(next).rcode, -201);  // closed: no fields to declare

  // No hits gives rcode -202, count 0 and endpos -1, but the list still holds a single empty row.
  Analytics empty = Run(Analytics{.dop_query = "AND dt.document_id < 0"});
  EXPECT_EQ(empty.rcode, -202);
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.endpos, -1);
  EXPECT_EQ(Loaded(empty.list).Count(), 1);  // one empty row

  EXPECT_EQ(Run(Analytics{.fetchcount = -2}).rcode, -202);
  // An empty filter is refused with -201.
  EXPECT_EQ(Run(Analytics{.xml = ""}).rcode, -201);

  Analytics by_id = Run(Analytics{.ids = TextTable({{"700003"}, {"700002"}}, 1)});
  EXPECT_EQ(Column(by_id.list, 0), (std::vector<std::string>{"700002", "700003"}));
}

TEST_F(ValueSearchTest, AnalyticQueryFollowsTheSessionSteps) {
  int32_t number = 0;
  // A numbered session must exist before the step to it further down.
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_GT(number, 0);
  const Analytics a = Run(Analytics{});
  ASSERT_EQ(a.rcode, 9);
  // A call on the main session leaves the cursor open...
  std::string select, sql;
  int32_t rcode = 0;
  // DocFGetSqlFromXml runs on the main session, and the analytic cursor survives it: the next page
  // still answers 20.
  kernel_->Call<&IKernel::DocFGetSqlFromXml>(std::string(kKind1Filter), select, sql, 0, rcode);
  EXPECT_EQ(Continue(a).rcode, 20);
  // ...a step to a numbered session and back moves the query, which closes it.
  Variant list{};
  int32_t endpos = 0, lasttag = 0, count = 0, res = 0;
  // A search on numbered session `number` for kind 7001 fetches one document, which moves the
  // analytic query and closes it.
  kernel_->Call<&IKernel::DocFSearchXmlFetch>(
      std::string(kKind1Filter), 0, 1, 2, Variant(), 0, list, endpos, lasttag, Variant(),
      std::string(), std::string(), count, number, 7001, 2, 0, -1, res);
  ASSERT_EQ(res, 1);
  Analytics moved = a;
  // Asking for the page at 21 after that step is expected to give -201.
  moved.endpos = 21;
  EXPECT_EQ(Continue(moved).rcode, -201);
}

TEST_F(ValueSearchTest, FailedAnalyticsLogTheirStatement) {
  // Marks the log so that only lines from the failing call are searched.
  const std::size_t log_from = server_.LogSize();
  Analytics bad = Run(Analytics{.dop_query = "AND no_such_column = 1"});
  EXPECT_EQ(bad.rcode, -201);
  bool logged = false;
  for (const std::string& line : server_.Log(log_from)) {
    // The logged statement shows dop_query followed directly by ORDER BY t.DOCUMENT_ID.
    logged |= line.find("no_such_column = 1 ORDER BY t.DOCUMENT_ID") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  // The same statement text, and the prefix "Error during Analitics : ", also appear in the
  // protocol.
  EXPECT_TRUE(ProtocolHas("no_such_column = 1 ORDER BY t.DOCUMENT_ID"));
  EXPECT_TRUE(ProtocolHas("Error during Analitics : "));
}

TEST_F(ValueSearchTest, ReadOnlyAnalyticsCommitPendingWorkBeforeAndAfter) {
  // Creates and empties the table so that reruns always start from zero rows.
  Run("create table if not exists search_test_rows (n integer)");
  Run("delete from search_test_rows");
  std::string error;
  int32_t result = -5;
  // Inserts on the client's "Kernel" session without committing, so a separate query still counts
  // 0 rows.
  server_.Control().Call<&IKernelControl::Exec>(
      usernum_, "Kernel", "insert into search_test_rows values (1)", error, result);
  ASSERT_EQ(result, 0) << error;
  EXPECT_EQ(Run("select count(*) from search_test_rows"), "0");
  // The read-only analytic call commits the pending insert, and the count becomes 1.
  Analytics a = Run(Analytics{.readonly_data = 1});
  EXPECT_EQ(a.rcode, 9);
  EXPECT_EQ(Run("select count(*) from search_test_rows"), "1");
  // The page after it reads on; the read-only transaction ended with the call.
  a = Continue(a);
  EXPECT_EQ(a.rcode, 20);
  // A second insert on the same session succeeds, which shows that no read-only transaction is
  // still open after the calls.
  server_.Control().Call<&IKernelControl::Exec>(
      usernum_, "Kernel", "insert into search_test_rows values (2)", error, result);
  EXPECT_EQ(result, 0) << error;
}

}  // namespace
}  // namespace talvex::kernel
