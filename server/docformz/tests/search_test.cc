// The searches PKG_XML builds from the client's filters, as a registered client over IIOP:
// the document pages from the pool's cursors (slots, marks, page sizes, sessions), the value
// pages, the statement alone and the analytic query, compared with direct queries of the
// kernel's search fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/docformz/tests/docformz_fixture.h"
#include "server/kernel/tests/search_fixture.h"

namespace talvex::docformz::testing {
namespace {

using kernel::testing::Column;
using kernel::testing::DirectColumn;
using kernel::testing::kKind1Filter;
using kernel::testing::Loaded;
using kernel::testing::TextTable;
using remote::IDocFormz;

constexpr int32_t kNoSuchKind = 7999;

// One call of DocFSearchXmlFetch with the usual client's values, and what came back.
struct Fetch {
  std::string typefilter = kKind1Filter;
  int32_t startpos = 0;
  int32_t fetchcount = 10;
  int32_t querytag = 0;
  Variant orderby = TextTable({{"dt.document_id", "asc"}}, 2);
  Variant ids{};
  std::string doc_like{};
  int32_t count = 0;
  int32_t rbn = -1;

  Variant list{};
  int32_t endpos = -5;
  int32_t lasttag = -5;
  int32_t res = -5;

  Fetch Next() const {
    Fetch next = *this;
    next.startpos = endpos;
    next.querytag = lasttag;
    next.list = Variant();
    return next;
  }
  std::vector<std::string> Ids() const { return Column(list, 0); }
};

Variant Kinds(const std::vector<int32_t>& kinds) {
  core::TAnyArray t = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  for (int32_t kind : kinds) t.AddRow({kind});
  return t.SaveToVariant(true);
}

std::vector<std::string> Slice(const std::vector<std::string>& all, std::size_t from,
                               std::size_t n) {
  return {all.begin() + static_cast<long>(std::min(from, all.size())),
          all.begin() + static_cast<long>(std::min(from + n, all.size()))};
}

class SearchTest : public DocFormzTest {
 protected:
  static void SetUpTestSuite() {
    DocFormzTest::SetUpTestSuite();
    kernel::testing::MakeSearchFixture();
  }

  Fetch Run(Fetch f) {
    docformz_->Call<&IDocFormz::DocFSearchXmlFetch>(
        f.typefilter, f.startpos, f.fetchcount, f.querytag, f.orderby, 0, f.list, f.endpos,
        f.lasttag, f.ids, std::string(), f.doc_like, f.count, f.rbn, 7001, f.res);
    return f;
  }
  // A new search that keeps its cursor (startpos -1: the slot is the one asked for).
  Fetch Open(int32_t slot, int32_t count = 4) {
    Fetch f;
    f.startpos = -1;
    f.querytag = slot;
    f.fetchcount = count;
    return Run(f);
  }
  static std::vector<std::string> Kind1Ids(const std::string& condition = "") {
    return DirectColumn("select document_id from documents_tree where dockind_id = 7001 " +
                        condition + " order by document_id");
  }
};

TEST_F(SearchTest, PagesRunToTheEndAndFreeTheSlot) {
  const std::vector<std::string> all = Kind1Ids();
  Fetch f = Run(Fetch{});
  ASSERT_EQ(f.res, 10);
  EXPECT_EQ(f.lasttag, 0);
  EXPECT_EQ(f.count, 200);
  EXPECT_EQ(f.endpos, 11);  // fetchcount + 1 rows
  const core::TAnyArray first = Loaded(f.list);
  ASSERT_EQ(first.TypesCount(), 9);
  EXPECT_EQ(VarToStr(first.GetValue(0, 8)), "");
  std::vector<std::string> read = f.Ids();
  for (;;) {
    const int32_t startpos = f.endpos;
    f = Run(f.Next());
    if (f.res == -202) {
      EXPECT_EQ(f.endpos, startpos);
      break;
    }
    ASSERT_EQ(f.res, 0);
    EXPECT_EQ(f.Ids(), Slice(all, static_cast<std::size_t>(startpos), 11));
    const std::vector<std::string> page = f.Ids();
    read.insert(read.end(), page.begin(), page.end());
  }
  EXPECT_EQ(read, all);
  EXPECT_EQ(Run(Fetch{}).lasttag, 0);  // free again
}

TEST_F(SearchTest, ReadAllEmptyResultsAndFiltersOfTheClient) {
  Fetch all;
  all.fetchcount = -1;
  all = Run(all);
  EXPECT_EQ(all.res, 1000000000);
  EXPECT_EQ(all.Ids(), Kind1Ids());
  EXPECT_EQ(Run(Fetch{}).lasttag, 0);  // a read-all search frees its slot
  // The client's kind where the filter names LIGHT.
  Fetch light = all;
  light.typefilter = "<FILTER DOCKIND_ID=\"LIGHT\"/>";
  light = Run(light);
  EXPECT_EQ(light.Ids(), Kind1Ids());

  Fetch none;
  none.typefilter = "<FILTER DOCKIND_ID=\"" + std::to_string(kNoSuchKind) + "\"/>";
  none = Run(none);
  EXPECT_EQ(none.res, 0);
  EXPECT_EQ(none.count, 0);
  const core::TAnyArray empty = Loaded(none.list);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.TypesCount(), 9);

  // The text filter goes inside the LIKE's quotes (a quote in it stays text); the id list
  // takes the rows of digits only.
  Fetch like;
  like.doc_like = "%05'";
  like = Run(like);
  EXPECT_EQ(like.res, 0);
  EXPECT_EQ(like.count, 0);
  like.doc_like = "Док 70000%";
  like.ids = TextTable({{"700003"}, {"700001); drop table x; --"}, {"700005"}, {"700999"}}, 1);
  like = Run(like);
  EXPECT_EQ(like.Ids(), (std::vector<std::string>{"700003", "700005"}));
  EXPECT_EQ(like.count, 2);
}

TEST_F(SearchTest, SlotsMarksAndNumbersOutsideThePool) {
  // Slot 0 closed keeps its mark: a new search from 0 takes slot 1.
  Fetch zero = Open(0);
  ASSERT_EQ(zero.res, 4);
  Fetch close;
  close.fetchcount = -2;
  close.querytag = 0;
  EXPECT_EQ(Run(close).res, -202);
  EXPECT_EQ(Run(Fetch{}).lasttag, 1);
  // A closed slot answers -202 to its next page, as does one never run.
  EXPECT_EQ(Run(zero.Next()).res, -202);
  Fetch never;
  never.startpos = 5;
  never.querytag = 7;
  never = Run(never);
  EXPECT_EQ(never.res, -202);
  EXPECT_EQ(never.endpos, 5);

  // All ten busy: a new search from 3 takes over slot 5.
  for (int32_t slot = 0; slot < 10; ++slot) ASSERT_EQ(Open(slot).res, 4) << slot;
  Fetch taken;
  taken.querytag = 3;
  EXPECT_EQ(Run(taken).lasttag, 5);

  for (const int32_t tag : {10, 11, 12, -1}) {
    Fetch f;
    f.querytag = tag;
    f = Run(f);
    EXPECT_EQ(f.res, -1000) << tag;
    f.startpos = 3;
    EXPECT_EQ(Run(f).res, -1000) << tag;
  }
}

TEST_F(SearchTest, CursorsOutliveCommitsAndRunOnTheNumberedSession) {
  Fetch f = Open(2);
  ASSERT_EQ(f.res, 4);
  docformz_->Call<&IDocFormz::Commit>();
  docformz_->Call<&IDocFormz::Rollback>();
  Fetch next = Run(f.Next());
  EXPECT_EQ(next.res, 0);
  EXPECT_EQ(next.Ids(), Slice(Kind1Ids(), 5, 5));

  // On a numbered session the search sees that session's own uncommitted rows.
  int32_t number = -5;
  docformz_->Call<&IDocFormz::DocFGetNumSession>(number);
  ASSERT_GT(number, 0);
  ASSERT_EQ(Exec("DocFormz" + std::to_string(number),
                 "update documents_tree set doc_descr = 'numbered' where document_id = 700007"),
            0);
  Fetch numbered;
  numbered.rbn = number;
  numbered.doc_like = "numbered";
  numbered = Run(numbered);
  EXPECT_EQ(numbered.Ids(), (std::vector<std::string>{"700007"}));
  numbered.rbn = -1;
  EXPECT_EQ(Run(numbered).res, -202);  // not on the main session
  int32_t freed = -5;
  docformz_->Call<&IDocFormz::DocFFreeNumSession>(number, freed);
}

TEST_F(SearchTest, ValuePagesCountDocumentsByPluralWithoutFolding) {
  struct ValueFetch {
    int32_t startpos = 0;
    int32_t fetchcount = 1;
    int32_t querytag = 3;
    Variant list{};
    int32_t endpos = -5;
    int32_t lasttag = -5;
    int32_t count = -5;
    int32_t res = -5;
  };
  const auto run = [&](ValueFetch v) {
    docformz_->Call<&IDocFormz::DocFSearchXMLValueFetch>(
        std::string(kKind1Filter), v.startpos, v.fetchcount, v.querytag,
        TextTable({{"dt.document_id", "asc"}, {"pl.plural", "asc"}}, 2), 0, v.list, v.endpos,
        v.lasttag, 0, std::string(), std::string(), std::string("Док 70000%"),
        Kinds({core::akInteger, core::akInteger, core::akString, core::akInteger}),
        TextTable({{"DOCUMENT_ID"}, {"PLURAL"}, {"P_70012"}, {"P_70011"}}, 1), v.count, v.res);
    return v;
  };
  ValueFetch v = run({});
  EXPECT_EQ(v.res, 1);
  EXPECT_EQ(v.count, 9);
  EXPECT_EQ(v.lasttag, 1101);
  // Documents 700001 (three values, three rows) and 700002 (one): a page holds fetchcount + 1
  // documents with all their rows, none folded.
  EXPECT_EQ(Column(v.list, 0),
            (std::vector<std::string>{"700001", "700001", "700001", "700002"}));
  EXPECT_EQ(v.endpos, 2);
  // NULL in an integer column: -1000000000 (700005 has no number).
  ValueFetch rest = v;
  rest.startpos = v.endpos;
  rest.fetchcount = 1000;
  rest = run(rest);
  EXPECT_EQ(rest.lasttag, 1101);
  const std::vector<std::string> numbers = Column(rest.list, 3);
  const std::vector<std::string> ids = Column(rest.list, 0);
  for (std::size_t r = 0; r < ids.size(); ++r) {
    if (ids[r] == "700005") {
      EXPECT_EQ(numbers[r], "-1000000000");
    }
  }
  EXPECT_EQ(run(rest).res, -202);
  EXPECT_EQ(run({}).lasttag, 1102);

  ValueFetch outside;
  outside.querytag = -1;
  EXPECT_EQ(run(outside).res, -1000);
  outside.querytag = 10;
  EXPECT_EQ(run(outside).res, -1000);
}

TEST_F(SearchTest, StatementAloneAndAnalytics) {
  std::string select = "x", sql;
  int32_t rcode = -5;
  docformz_->Call<&IDocFormz::DocFGetSqlFromXml>(std::string(kKind1Filter), select, sql, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(select, "");
  EXPECT_NE(sql.find("dt.dockind_id = 7001"), std::string::npos) << sql;
  docformz_->Call<&IDocFormz::DocFGetSqlFromXml>(std::string("<FILTER"), select, sql, rcode);
  EXPECT_EQ(rcode, -100);

  Variant names, list;
  int32_t count = -5;
  docformz_->Call<&IDocFormz::DocFSearchXMLValueAnalitics>(std::string(kKind1Filter), names,
                                                           count, list, rcode);
  EXPECT_EQ(rcode, 200);
  EXPECT_EQ(Column(names, 0), (std::vector<std::string>{"DOCUMENT_ID"}));
  const core::TAnyArray rows = Loaded(list);
  ASSERT_EQ(rows.Count(), 200);
  // Events on the even documents only: the odd ones' empty date is -1.
  for (int32_t r = 0; r < rows.Count(); ++r) {
    if (rows.GetValue(r, 0).ToInt32() == 700001) {
      EXPECT_DOUBLE_EQ(rows.GetValue(r, 2).ToDouble(), -1);
    }
  }
  docformz_->Call<&IDocFormz::DocFSearchXMLValueAnalitics>(
      "<FILTER DOCKIND_ID=\"" + std::to_string(kNoSuchKind) + "\"/>", names, count, list, rcode);
  EXPECT_EQ(rcode, -202);
  docformz_->Call<&IDocFormz::DocFSearchXMLValueAnalitics>(std::string(), names, count, list,
                                                           rcode);
  EXPECT_EQ(rcode, -201);
  docformz_->Call<&IDocFormz::DocFSearchXMLValueAnalitics>(std::string("<FILTER"), names, count,
                                                           list, rcode);
  EXPECT_EQ(rcode, -201);
}

}  // namespace
}  // namespace talvex::docformz::testing
