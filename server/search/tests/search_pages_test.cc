// The searches' pages and texts, over statements of literal rows on a test database: what a
// page takes, how it counts, folds and fills NULLs, and where it stops.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/core/tables/any_array.h"
#include "server/search/filter_collection.h"
#include "server/search/search_pages.h"
#include "server/search/search_texts.h"
#include "server/search/statement_pool.h"

namespace talvex::search {
namespace {

using core::TAnyArray;

// All tests share one test database and one logged-on session, and each test opens its own cursors
// on that session.
class SearchPagesTest : public ::testing::Test {
 protected:
  // Runs once per suite, and the database must exist before the session can log on to its
  // conninfo.
  static void SetUpTestSuite() {
    database_ = std::make_unique<testing::TestDatabase>();
    session_ = std::make_unique<db::Session>();
    session_->LogOn(talvex::testing::ServerRole(), "", database_->conninfo());
  }
  // The session is released before the database it is connected to.
  static void TearDownTestSuite() {
    session_.reset();
    database_.reset();
  }

  // An open paged cursor over `sql`.
  static std::unique_ptr<db::Query> Cursor(const std::string& sql, int page_rows = 3) {
    // page_rows is set before the statement runs, so the cursor is already paged when Execute
    // opens it.
    auto q = std::make_unique<db::Query>(session_.get());
    q->SetPageSize(page_rows);
    q->SetSQL(sql);
    q->Execute();
    return q;
  }
  // A table's cells as text, rows by ";", cells by ",".
  static std::string Cells(const Variant& list) {
    // Loads a null-aware table from the image, so a NULL that a fetch replaced shows as its
    // substitute's text and an empty text shows as nothing between commas.
    const TAnyArray t = TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    std::string text;
    for (int32_t r = 0; r < t.Count(); ++r) {
      if (r > 0) text += ';';
      for (int32_t c = 0; c < t.TypesCount(); ++c) {
        if (c > 0) text += ',';
        text += VarToStr(t.GetValue(r, c));
      }
    }
    return text;
  }
  // Builds a table of `columns` string columns from literal rows and returns its saved image, as a
  // client sends one. Each row needs at least `columns` cells.
  static Variant Table(const std::vector<std::vector<std::string>>& rows, int columns) {
    TAnyArray t = TAnyArray::CreateTyped(std::vector<uint8_t>(columns, core::akString),
                                         core::NullAware::kOn);
    for (const auto& row : rows) {
      // SetCount answers the new count, so minus one is the index of the row just added.
      const int32_t r = t.SetCount(t.Count() + 1) - 1;
      for (int c = 0; c < columns; ++c) t.SetValue(r, c, Variant(row[c]));
    }
    return t.SaveToVariant(true);
  }
  static TAnyArray Loaded(const Variant& image) {
    return TAnyArray::CreateFromVariant(image, true, core::NullAware::kOn);
  }

  static inline std::unique_ptr<testing::TestDatabase> database_;
  static inline std::unique_ptr<db::Session> session_;
};

TEST_F(SearchPagesTest, FilterCollectionCutsCharactersNotBytesUpToAStatementsSize) {
  // An empty text gives no pieces at all, unlike EmptyTextCollection below, which gives one empty
  // piece.
  EXPECT_EQ(FilterCollection(*session_, "", kKernelPieceChars).ElementCount(), 0);
  std::string text;
  // One two-byte and one one-byte character alternate. Cut at 128 characters, 300 give 128, 128
  // and 44: 64 pairs are 64 × 3 = 192 bytes and the last 22 pairs are 66 bytes.
  for (int i = 0; i < 300; ++i) text += (i % 2 == 0 ? "я" : "z");  // 300 characters, 450 bytes
  const db::ObjectValue pieces = FilterCollection(*session_, text, kKernelPieceChars);
  ASSERT_EQ(pieces.ElementCount(), 3);
  EXPECT_EQ(pieces.Element(0).AsString().size(), 64u * 3);  // 128 characters
  EXPECT_EQ(pieces.Element(2).AsString().size(), 22u * 3);  // the last 44
  EXPECT_EQ(StatementText(pieces), text);
  const db::ObjectValue empty = EmptyTextCollection(*session_);
  EXPECT_EQ(empty.ElementCount(), 1);
  EXPECT_EQ(StatementText(empty), "");
  // A text longer than a statement may be is refused before it is cut.
  EXPECT_EQ(FilterCollection(*session_, std::string(db::kMaxStatementBytes, 'x'), kFormsPieceChars).ElementCount(),
            4096);
  // The limit is inclusive: exactly kMaxStatementBytes is cut into pieces, and one byte more
  // throws before any cutting.
  EXPECT_THROW(FilterCollection(*session_, std::string(db::kMaxStatementBytes + 1, 'x'), kFormsPieceChars),
               std::length_error);
}

TEST_F(SearchPagesTest, SearchPageReadsCountPlusOneRowsAndGoesOnWhereItStopped) {
  // 11 fields: column 8 says "1"; field 9 gives columns 6 and 9.
  auto q = Cursor(
      "select n, 'd' || n, date '2020-01-02', 'k', 's', 'u', 7, 8, 'nm', n * 10, 'sp'"
      " from generate_series(1, 5) n order by n");
  Variant list;
  // Start 0 and count 1 read count + 1 = 2 rows. The answer 2 is the position after them, which
  // the next call passes as its start.
  EXPECT_EQ(FetchSearchPage(*q, kKernelSearchColumns, 0, 1, list), 2);
  const TAnyArray first = Loaded(list);
  ASSERT_EQ(first.Count(), 2);
  EXPECT_EQ(Cells(list).substr(0, Cells(list).find(';')), "1,u,7,8,nm,d1,10,s,1,10,k,02.01.2020");
  EXPECT_EQ(FetchSearchPage(*q, kKernelSearchColumns, 2, 10, list), 5);  // the rest: rows 3 to 5
  // The second page begins at n = 3, so the cursor went on rather than starting over.
  EXPECT_EQ(Loaded(list).GetValue(0, 0).ToInt32(), 3);
  Variant untouched("kept");
  // Past the last row nothing is read and the out list keeps its old value.
  EXPECT_EQ(FetchSearchPage(*q, kKernelSearchColumns, 5, 10, untouched), kNoMoreRows);
  EXPECT_EQ(VarToStr(untouched), "kept");

  // A twelfth field goes to column 8; NULLs leave 0 and the empty text.
  auto twelve = Cursor(
      "select 1, null, null, null, 4, 'u', null, 8, 'nm', 3, 'sp', 'mask'");
  // Even count 0 reads one row, and the answer 1 is the position after it.
  EXPECT_EQ(FetchSearchPage(*twelve, kKernelSearchColumns, 0, 0, list), 1);
  EXPECT_EQ(Cells(list), "1,u,0,8,nm,,3,4,mask,3,,");

  // Another map: fields in its order, as text, and a column that reads none.
  const std::array<SearchColumn, 3> other{{{core::akString, 2, SearchRead::kValue},
                                           {core::akString, 0, SearchRead::kText},
                                           {core::akString, 0, SearchRead::kEmpty}}};
  auto three = Cursor("select 7, null, 'c'");
  EXPECT_EQ(EmptySearchList(other).TypesCount(), 3);
  // The answer 5 is start 4 plus the one row read. Field 2 gives "c", field 0 gives "7" as text,
  // and the kEmpty column stays blank.
  EXPECT_EQ(FetchSearchPage(*three, other, 4, 0, list), 5);
  EXPECT_EQ(Cells(list), "c,7,");
}

TEST_F(SearchPagesTest, ValuePageMapsNamesCountsPluralAndFolds) {
  const std::vector<uint8_t> kinds = {core::akInteger, core::akString, core::akString};
  // NOPE matches nothing, so column 0 takes ID and columns 1 and 2 the two fields named V.
  const std::vector<std::string> names = {"NOPE", "ID", "V"};
  auto q = Cursor(
      "select * from (values (1, 0, 'a', 'x'), (1, 1, 'b', 'y'), (2, 0, 'c', 'z'),"
      " (3, 0, 'd', 'w')) t(id, plural, v, v2)", 2);
  Variant list;
  int32_t counted = -1;
  // Without PLURAL mapped nothing counts: one page holds every row.
  EXPECT_EQ(FetchValuePage(*q, {core::akInteger, core::akString}, {"ID", "V"}, true, 0, 0, list,
                           counted), 0);
  EXPECT_EQ(Cells(list), "1,a;1,b;2,c;3,d");

  // The quoted aliases give two fields both named exactly "V".
  q = Cursor("select id, plural, v as \"V\", v2 as \"V\" from (values (1, 0, 'a', 'x'),"
             " (1, 1, 'b', 'y')) t(id, plural, v, v2)", 2);
  EXPECT_EQ(FetchValuePage(*q, kinds, names, true, 0, 0, list, counted), 0);
  EXPECT_EQ(Cells(list), "1,a,x;1,b,y");

  // A page ends right after the row that brings the count to count + 1: the further values
  // of that row's document go to the next page.
  const std::vector<uint8_t> two = {core::akInteger, core::akInteger};
  q = Cursor("select id, plural from (values (1, 0), (1, 1), (2, 0), (2, 1), (3, 0))"
             " t(id, plural)", 2);
  // The answers 1 and then 3 are the start plus the rows with PLURAL 0 on the page. (1,0) alone
  // ends the first page; the second page ends at (3,0), which brings its count to 2 = count + 1.
  EXPECT_EQ(FetchValuePage(*q, two, {"ID", "PLURAL"}, true, 0, 0, list, counted), 1);
  EXPECT_EQ(Cells(list), "1,0");
  EXPECT_EQ(FetchValuePage(*q, two, {"ID", "PLURAL"}, true, 1, 1, list, counted), 3);
  EXPECT_EQ(Cells(list), "1,1;2,0;2,1;3,0");
  // Nothing is left after position 3, so the call answers kNoMoreRows.
  EXPECT_EQ(FetchValuePage(*q, two, {"ID", "PLURAL"}, true, 3, 1, list, counted), kNoMoreRows);

  // Asked to fold, equal rows fold when a further row follows; at the page's end both stay.
  // Not asked, every row stays.
  struct Case {
    const char* rows;
    bool fold;
    int32_t count;
    const char* cells;
  };
  // In the fourth case, count 1 lets the second (1,0) bring the count to 2, which ends the page.
  // That row is then the page's last and is not folded, so the result is "1;1".
  for (const Case& c : {Case{"(1, 0), (1, 0), (2, 0)", true, 5, "1;2"},
                        Case{"(1, 0), (1, 0), (1, 0), (2, 0)", true, 5, "1;2"},
                        Case{"(1, 0), (1, 0)", true, 5, "1;1"},
                        Case{"(1, 0), (1, 0), (2, 0)", true, 1, "1;1"},
                        Case{"(1, 0), (1, 0), (1, 0), (2, 0)", false, 5, "1;1;1;2"},
                        Case{"(1, 0), (1, 0), (2, 0)", false, 1, "1;1"}}) {
    q = Cursor(std::string("select id, plural from (values ") + c.rows + ") t(id, plural)");
    FetchValuePage(*q, two, {"ID", "PLURAL"}, c.fold, 0, c.count, list, counted);
    const TAnyArray t = Loaded(list);
    std::string ids;
    for (int32_t r = 0; r < t.Count(); ++r) ids += (r ? ";" : "") + VarToStr(t.GetValue(r, 0));
    EXPECT_EQ(ids, c.cells) << c.rows << " count " << c.count;
  }
}

TEST_F(SearchPagesTest, NullTakesTheSubstituteOfItsColumnsKind) {
  auto q = Cursor("select null::int as a, null::int as b, null::float8 as c, null::date as d,"
                  " null::text as e, 0 as plural");
  Variant list;
  int32_t counted = 0;
  // PLURAL is not among the names, so nothing counts and the answer is the start, 0. Each column's
  // NULL takes the substitute of its own kind.
  ASSERT_EQ(FetchValuePage(*q,
                           {core::akInteger, core::akByte, core::akFloat, core::akDateTime,
                            core::akString},
                           {"A", "B", "C", "D", "E"}, false, 0, 5, list, counted),
            0);
  const TAnyArray t = Loaded(list);
  EXPECT_EQ(t.GetValue(0, 0).ToInt32(), -1000000000);
  EXPECT_EQ(t.GetValue(0, 1).ToInt32(), 0);
  EXPECT_EQ(t.GetValue(0, 2).ToInt32(), -1000000000);
  EXPECT_DOUBLE_EQ(t.GetValue(0, 3).ToDouble(), -1);
  EXPECT_EQ(VarToStr(t.GetValue(0, 4)), "");
}

TEST_F(SearchPagesTest, AnalyticsColumnsFollowFieldTypes) {
  auto q = Cursor("select 1 as i, 2.5::numeric as f, 'x' as s, date '2021-03-04' as d,"
                  " true as b, null::int as ni, null::date as nd, null::bool as nb"
                  " from generate_series(1, 3)", 2);
  TAnyArray table(core::NullAware::kOn);
  Variant names, list;
  // The column kinds come from the cursor's field types: integer, numeric as float, text, date as
  // date-time, and boolean as byte. The names are the fields' names in upper case.
  DeclareAnalyticsColumns(*q, table, names);
  EXPECT_EQ(Cells(names), "I,F,S,D,B,NI,ND,NB");
  EXPECT_EQ(table.Types(0), core::akInteger);
  EXPECT_EQ(table.Types(1), core::akFloat);
  EXPECT_EQ(table.Types(2), core::akString);
  EXPECT_EQ(table.Types(3), core::akDateTime);
  EXPECT_EQ(table.Types(4), core::akByte);
  bool at_end = true;
  // Start 0 with count 0 reads one row and answers 1. at_end stays false because two rows remain.
  EXPECT_EQ(FetchAnalyticsPage(*q, table, 0, 0, list, at_end), 1);
  EXPECT_FALSE(at_end);
  const TAnyArray first = Loaded(list);
  // The two rfind calls cut off the last two cells, ND and NB. Those two are checked by value
  // below rather than by their text form.
  EXPECT_EQ(Cells(list).substr(0, Cells(list).rfind(",", Cells(list).rfind(",") - 1)),
            "1,2.5,x,04.03.2021,1,-1000000000");
  EXPECT_DOUBLE_EQ(first.GetValue(0, 6).ToDouble(), -1);
  EXPECT_EQ(first.GetValue(0, 7).ToInt32(), 0);
  // The kinds are set again from the cursor before each further page is fetched.
  table.SetTypes(AnalyticsKinds(*q));
  // Two rows remain after position 1, so all are read within count 5, the answer is 3 and at_end
  // turns true.
  EXPECT_EQ(FetchAnalyticsPage(*q, table, 1, 5, list, at_end), 3);
  EXPECT_TRUE(at_end);
  table.SetTypes(AnalyticsKinds(*q));
  EXPECT_EQ(FetchAnalyticsPage(*q, table, 3, 5, list, at_end), 3);  // none read: one empty row
  EXPECT_EQ(Loaded(list).Count(), 1);

  db::Query closed(session_.get());
  // This query was never executed and has no fields to declare, so the call throws.
  EXPECT_THROW(DeclareAnalyticsColumns(closed, table, names), core::EAnyArrayError);
}

TEST_F(SearchPagesTest, FilterTextsFromTheClientsTables) {
  EXPECT_EQ(IdCondition(Loaded(Table({}, 1))), "");
  // Only "12" and " 7 " qualify. "x1" and "-3" hold other characters, and the empty cell is
  // skipped, so no stray comma or value reaches the condition.
  EXPECT_EQ(IdCondition(Loaded(Table({{"12"}, {" 7 "}, {"x1"}, {""}, {"-3"}}, 1))),
            " AND dt.document_id in (12,7)");
  EXPECT_EQ(IdCondition(Loaded(Table({{"x"}}, 1))), " AND dt.document_id in ()");
  EXPECT_THROW(IdCondition(Loaded(Table({{"1 2"}}, 1))), std::invalid_argument);

  const TAnyArray order = Loaded(Table({{"document_id", "desc"},
                                        {"de.event_date", "asc"},
                                        {"v.code", "asc"},
                                        {"x.P_12", "asc"},
                                        {"dt.doc_descr", "desc"}},
                                       2));
  // "x.P_12" holds "P_" and stays bare. Only dt.doc_descr matches none of the exceptions and is
  // wrapped in UPSET.
  EXPECT_EQ(SearchOrderText(order),
            "document_id desc,de.event_date asc,v.code asc,x.P_12 asc,UPSET(dt.doc_descr) desc");
  EXPECT_EQ(PlainOrderText(order),
            "document_id desc,de.event_date asc,v.code asc,x.P_12 asc,dt.doc_descr desc");
}

TEST_F(SearchPagesTest, SlotChoiceProbesFromTheSuggestionAndTakesOverWhenAllAreBusy) {
  // 21 entries, more than kPoolSlots, so a suggestion of 15 lies inside the pool and 25 lies
  // outside it.
  StatementPool pool = NewStatementPool(21, 1000, session_.get());
  EXPECT_EQ(ChooseSlot(pool, 5), 5);
  PoolEntry(pool, 5).flag = "1";
  PoolEntry(pool, 6).flag = "1";
  // Slots 5 and 6 are busy, so the third probe finds 7 free.
  EXPECT_EQ(ChooseSlot(pool, 5), 7);
  for (int32_t slot = 0; slot < kPoolSlots; ++slot) PoolEntry(pool, slot).flag = "1";
  // With slots 0 to 9 all busy, the 11 probes from 5 find nothing, so the result is 5 + 2 = 7.
  // From 9 it is (9 + 2) mod 10 = 1.
  EXPECT_EQ(ChooseSlot(pool, 5), 7);
  EXPECT_EQ(ChooseSlot(pool, 9), 1);
  // Entry 15 is free and is the first probe, so it is taken with no wrapping.
  EXPECT_EQ(ChooseSlot(pool, 15), 15);
  EXPECT_THROW(ChooseSlot(pool, 25), std::out_of_range);
  EXPECT_THROW(PoolEntry(pool, -1), std::out_of_range);
  EXPECT_THROW(PoolEntry(pool, 21), std::out_of_range);
}

TEST_F(SearchPagesTest, UpsetKeepsNumbersAndDatesInOrder) {
  auto q = Cursor(
      "select string_agg(v, ' ' order by upset(v), v) from unnest(array['10', '9', '-2', '-10',"
      " '1.5', '1,25', 'b', 'a', '02.01.2020', '2019-12-31', '0']) v", 100);
  // Going by the expected order, UPSET ranks numbers by value ("1,25" counts as 1.25), then dates
  // by date whatever their format, then other text. The second sort key, v, only breaks ties.
  EXPECT_EQ(q->Field(0).AsString(), "-10 -2 0 1,25 1.5 9 10 2019-12-31 02.01.2020 a b");
  // The comparisons show UPSET ordering across types: 3 before 12 numerically, a timestamp against
  // a date by time, and a NULL staying NULL.
  q = Cursor("select upset(3) < upset(12), upset(timestamp '2020-01-01') < upset(date"
             " '2020-02-01'), upset(null::text) is null", 100);
  EXPECT_TRUE(q->Field(0).AsBoolean());
  EXPECT_TRUE(q->Field(1).AsBoolean());
  EXPECT_TRUE(q->Field(2).AsBoolean());
}

}  // namespace
}  // namespace talvex::search
