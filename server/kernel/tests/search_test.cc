// The XML search of documents as a registered client, over IIOP against the test server: the
// statement from XML, and the paged search over the cursor pool, its pages compared with
// direct queries of the fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/kernel_server.h"
#include "server/kernel/tests/search_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::Column;
using testing::DirectColumn;
using testing::HasLineEnding;
using testing::kKind1Filter;
using testing::kKind2Filter;
using testing::Loaded;
using testing::TextTable;

// One call of DocFSearchXmlFetch: the arguments with the usual client's values, and what
// came back.
struct Fetch {
  std::string typefilter = kKind1Filter;
  int32_t startpos = 0;
  int32_t fetchcount = 10;
  int32_t querytag = 0;
  Variant orderby = TextTable({{"document_id", "asc"}}, 2);
  Variant ids{};
  std::string doc_like{};
  int32_t count = 0;
  int32_t rbn = -1;
  int32_t kind_id = 7001;
  int32_t nocount = 0;
  int32_t browser_mask = 0;
  int32_t parent_id = -1;

  Variant list{};
  int32_t endpos = -5;
  int32_t lasttag = -5;
  int32_t res = -5;

  // The next page of the search this call ran.
  Fetch Next() const {
    Fetch next = *this;
    next.startpos = endpos;
    next.querytag = lasttag;
    next.list = Variant();
    return next;
  }
  std::vector<std::string> Ids() const { return Column(list, 0); }
};

class SearchTest : public testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() { testing::MakeSearchFixture(); }

  // 0, or the stub's failure when the call failed.
  int32_t Call(Fetch& f) {
    return kernel_->Call<&IKernel::DocFSearchXmlFetch>(f.typefilter, f.startpos, f.fetchcount,
                                                f.querytag, f.orderby, 0, f.list, f.endpos,
                                                f.lasttag, f.ids, std::string(), f.doc_like,
                                                f.count, f.rbn, f.kind_id, f.nocount,
                                                f.browser_mask, f.parent_id, f.res);
  }
  Fetch Run(Fetch f) {
    Call(f);
    return f;
  }
  // A new search in slot `slot` (startpos -1), pages of `count` + 1.
  Fetch Open(int32_t slot, int32_t count = 4) {
    Fetch f;
    f.startpos = -1;
    f.querytag = slot;
    f.fetchcount = count;
    return Run(f);
  }
  static std::vector<std::string> Kind1Ids(const std::string& condition = "",
                                           const std::string& order = "document_id") {
    return DirectColumn("select document_id from documents_tree where dockind_id = 7001 " +
                        condition + " order by " + order);
  }
  static std::vector<std::string> Slice(const std::vector<std::string>& all, std::size_t from,
                                        std::size_t n) {
    return {all.begin() + static_cast<long>(std::min(from, all.size())),
            all.begin() + static_cast<long>(std::min(from + n, all.size()))};
  }
};

TEST_F(SearchTest, PagesOfANewSearchRunToTheEndAndFreeTheSlot) {
  const std::vector<std::string> all = Kind1Ids();
  ASSERT_EQ(all.size(), 200u);
  Fetch f = Run(Fetch{});
  ASSERT_EQ(f.res, 10);
  EXPECT_EQ(f.lasttag, 0);
  EXPECT_EQ(f.count, 200);
  EXPECT_EQ(f.endpos, 11);
  EXPECT_EQ(f.Ids(), Slice(all, 0, 11));
  std::vector<std::string> read = f.Ids();
  while (f.res != -202) {
    const int32_t startpos = f.endpos;
    f = Run(f.Next());
    if (f.res == -202) {
      EXPECT_EQ(f.endpos, startpos);
      break;
    }
    EXPECT_EQ(f.res, 0);
    EXPECT_EQ(f.Ids(), Slice(all, static_cast<std::size_t>(startpos), 11)) << startpos;
    const std::vector<std::string> page = f.Ids();
    read.insert(read.end(), page.begin(), page.end());
  }
  EXPECT_EQ(read, all);
  EXPECT_EQ(Run(Fetch{}).lasttag, 0);  // freed
}

TEST_F(SearchTest, PageSizesAndReadAll) {
  const std::vector<std::string> all = Kind1Ids();
  struct Case {
    int32_t fetchcount;
    int32_t res;
    std::size_t rows;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{10, 10, 11}, Case{-1, 1000000000, 200}}) {
    Fetch f;
    f.fetchcount = c.fetchcount;
    f.querytag = 4;
    Call(f);
    EXPECT_EQ(f.res, c.res) << c.fetchcount;
    EXPECT_EQ(f.Ids(), Slice(all, 0, c.rows)) << c.fetchcount;
    EXPECT_EQ(f.endpos, static_cast<int32_t>(c.rows)) << c.fetchcount;
  }
  // The first two keep slots 4 and 5 busy; the read-all request freed its slot, 6, at once.
  EXPECT_EQ(Run(Fetch{.querytag = 4}).lasttag, 6);
  Fetch read_all;
  read_all.querytag = 3;
  read_all.fetchcount = -1;
  Call(read_all);
  EXPECT_EQ(read_all.lasttag, 3);
  EXPECT_EQ(Run(read_all.Next()).res, -202);  // its cursor went with it
}

TEST_F(SearchTest, CloseFreesASlotAndSlotZeroIsLikeAnyOther) {
  for (int32_t slot : {0, 3}) {
    EXPECT_EQ(Open(slot).lasttag, slot);
    EXPECT_EQ(Run(Fetch{.querytag = slot}).lasttag, slot + 1);  // busy: the next one
    Fetch close{.fetchcount = -2, .querytag = slot};
    EXPECT_EQ(Run(close).res, -202);
    EXPECT_EQ(Run(Fetch{.querytag = slot}).lasttag, slot);
  }
  // A close naming no slot closes nothing.
  EXPECT_EQ(Run(Fetch{.fetchcount = -2, .querytag = 12}).res, -202);
  EXPECT_EQ(Run(Fetch{.fetchcount = -2, .querytag = 25}).res, -202);
}

TEST_F(SearchTest, FullPoolTakesOverAndNumbersPastItAreRefused) {
  for (int32_t slot = 0; slot < 10; ++slot) ASSERT_EQ(Open(slot).lasttag, slot);
  Fetch taken = Run(Fetch{.querytag = 5});
  EXPECT_EQ(taken.lasttag, 7);
  EXPECT_EQ(taken.res, 10);

  const std::size_t log_from = server_.LogSize();
  Fetch overflow = Run(Fetch{.querytag = 15});
  EXPECT_EQ(overflow.res, -1000);
  EXPECT_EQ(overflow.lasttag, 15);
  EXPECT_TRUE(HasLineEnding(server_.Log(log_from), ' ',
                            "(Превышение буфера запросов = 15)"));
  Fetch continuation = Fetch{.startpos = 5, .querytag = 12};
  EXPECT_EQ(Run(continuation).res, -1000);

  Fetch outside{.querytag = 25};
  EXPECT_EQ(Call(outside), orb::kStubFailure);
  EXPECT_EQ(outside.res, -5);  // no result
  // Without the slot choice a number past the slots is -1000, one below them a failure.
  EXPECT_EQ(Run(Fetch{.startpos = 7, .querytag = 25}).res, -1000);
  EXPECT_EQ(Run(Fetch{.startpos = -1, .querytag = -1}).res, -201);
  EXPECT_EQ(Run(Fetch{.fetchcount = -2, .querytag = 0}).res, -202);  // still serving
  EXPECT_EQ(Run(Fetch{.querytag = 0}).lasttag, 0);
}

TEST_F(SearchTest, SearchUnderAParentReadsFromTheFirstRowOnEveryCall) {
  const std::vector<std::string> children = Kind1Ids("and parent = 700001");
  ASSERT_EQ(children.size(), 10u);
  Fetch slot2 = Open(2, 2);  // an open search that the parent's searches must not disturb
  ASSERT_EQ(slot2.Ids(), Slice(Kind1Ids(), 0, 3));

  Fetch parent{.startpos = -1, .fetchcount = 3, .querytag = 2, .parent_id = 700001};
  Call(parent);
  EXPECT_EQ(parent.res, 3);
  EXPECT_EQ(parent.endpos, -1);  // the startpos it came with
  EXPECT_EQ(parent.Ids(), Slice(children, 0, 4));
  parent.startpos = 4;
  parent.list = Variant();
  Call(parent);
  EXPECT_EQ(parent.endpos, 4);
  EXPECT_EQ(parent.Ids(), Slice(children, 0, 4));

  // Slot 2's own cursor goes on where it stopped.
  Fetch next = Run(slot2.Next());
  EXPECT_EQ(next.Ids(), Slice(Kind1Ids(), 3, 3));

  // Parent 0 holds the top level only; -1 every document.
  EXPECT_EQ(Run(Fetch{.fetchcount = -1, .querytag = 6, .parent_id = 0}).Ids(),
            Kind1Ids("and parent = 0"));
  EXPECT_EQ(Run(Fetch{.fetchcount = -1, .querytag = 6, .parent_id = -1}).Ids().size(), 200u);
}

TEST_F(SearchTest, CountByNocount) {
  struct Case {
    int32_t nocount;
    int32_t count;
  };
  for (const Case& c : {Case{0, 200}, Case{1, 10000000}, Case{2, 77}}) {
    Fetch f{.querytag = 8, .count = 77, .nocount = c.nocount};
    Call(f);
    EXPECT_EQ(f.res, 10) << c.nocount;
    EXPECT_EQ(f.count, c.count) << c.nocount;
    Fetch close{.fetchcount = -2, .querytag = f.lasttag};
    Call(close);
  }
}

TEST_F(SearchTest, NoHitsGiveAnEmptyListAndFlagNoSlot) {
  Fetch f{.querytag = 1, .doc_like = "AND dt.document_id < 0"};
  f.endpos = 99;
  Call(f);
  EXPECT_EQ(f.res, 0);
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(f.endpos, 0);  // not set: the skeleton's 0
  const core::TAnyArray list = Loaded(f.list);
  EXPECT_EQ(list.TypesCount(), 12);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Run(Fetch{.querytag = 1}).lasttag, 1);
}

TEST_F(SearchTest, OrderRulesWrapOtherExpressionsInUpset) {
  auto sorted = [&](const std::string& expression, const std::string& direction) {
    Fetch f{.typefilter = kKind2Filter, .fetchcount = -1, .kind_id = 7002};
    f.orderby = TextTable({{expression, direction}}, 2);
    Call(f);
    EXPECT_EQ(f.res, 1000000000) << expression;
    return f.Ids();
  };
  const std::string kind2 = "select document_id from documents_tree where dockind_id = 7002";
  // Descriptions are numbers: UPSET sorts them as numbers, a "P_" expression as it is (text).
  EXPECT_EQ(sorted("dt.doc_descr", "asc"), DirectColumn(kind2 + " order by doc_descr::int"));
  EXPECT_EQ(sorted("'P_' || dt.doc_descr", "asc"),
            DirectColumn(kind2 + " order by 'P_' || doc_descr"));
  EXPECT_EQ(sorted("document_id", "desc"), DirectColumn(kind2 + " order by document_id desc"));
}

TEST_F(SearchTest, IdListAndLightKind) {
  Fetch f{.fetchcount = -1};
  f.ids = TextTable({{"700005"}, {" 700007 "}, {"x1"}, {"-700009"}}, 1);
  Call(f);
  EXPECT_EQ(f.Ids(), (std::vector<std::string>{"700005", "700007"}));
  EXPECT_EQ(f.count, 2);

  // The statement's :LIGHT_KIND_ID stands for the client's kind.
  Fetch light{.typefilter = "<FILTER DOCKIND_ID=\"LIGHT\"/>", .fetchcount = -1, .kind_id = 7002,
              .nocount = 2};
  Call(light);
  EXPECT_EQ(light.res, 1000000000);
  EXPECT_EQ(light.Ids(), DirectColumn("select document_id from documents_tree"
                                      " where dockind_id = 7002 order by document_id"));
}

TEST_F(SearchTest, PackageErrorsGiveMinus100WithTheirLine) {
  struct Case {
    int32_t nocount;
    const char* step;
  };
  for (const Case& c : {Case{0, "Расчет кол-ва документов"}, Case{1, "Построение SQL"}}) {
    Fetch f{.typefilter = "<FILTER", .nocount = c.nocount};
    Call(f);
    EXPECT_EQ(f.res, -100) << c.step;
    EXPECT_TRUE(ProtocolHas(std::string("Error during DocFSearch(") + c.step +
                            ")[] : Ошибка разбора XML фильтра"))
        << c.step;
  }
  // A filter the database refuses: -201.
  Fetch wrong{.doc_like = "AND no_such_column = 1"};
  EXPECT_EQ(Run(wrong).res, -201);
  EXPECT_TRUE(ProtocolHas("Error during DocFSearch(...)[] : "));
}

TEST_F(SearchTest, RowsOfElevenFieldsSayOneInColumnEight) {
  const std::vector<std::string> direct = DirectColumn(
      "select concat_ws('|', dt.document_id, '', dt.dockind_id, de.doceventkind_id, dt.doc_name,"
      " dt.doc_descr, dt.parent, '', '1', dt.parent, '', to_char(de.event_date, 'DD.MM.YYYY'))"
      " from documents_tree dt left join doc_events de on de.document_id = dt.document_id"
      " where dt.document_id = 700002");
  Fetch f{.fetchcount = 0, .doc_like = "AND dt.document_id = 700002"};
  Call(f);
  const core::TAnyArray row = Loaded(f.list);
  ASSERT_EQ(row.Count(), 1);
  std::string cells;
  for (int32_t c = 0; c < 12; ++c) {
    std::string cell = VarToStr(row.GetValue(0, c));
    if (c == 1 || c == 7 || c == 10) cell.clear();  // user, status and kind names: not here
    if (c == 11) cell = cell.substr(0, 10);
    cells += (c ? "|" : "") + cell;
  }
  EXPECT_EQ(cells, direct.at(0));

  // The browser's mask brings a twelfth field: the role's bits on the kind.
  Fetch browser{.fetchcount = 0, .doc_like = "AND dt.document_id = 700002", .browser_mask = 1};
  Call(browser);
  EXPECT_EQ(Column(browser.list, 8), (std::vector<std::string>{"31"}));
}

TEST_F(SearchTest, PageAfterCommitOrRollbackGoesOnWhereItStopped) {
  const std::vector<std::string> all = Kind1Ids();
  Fetch f = Open(9);
  kernel_->Call<&IKernel::Commit>();
  f = Run(f.Next());
  EXPECT_EQ(f.Ids(), Slice(all, 5, 5));
  kernel_->Call<&IKernel::Rollback>();
  f = Run(f.Next());
  EXPECT_EQ(f.Ids(), Slice(all, 10, 5));
}

TEST_F(SearchTest, SlotZeroFollowsTheSessionSteps) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_GT(number, 0);
  Fetch zero = Open(0);
  Fetch one = Open(1);
  // A search on the numbered session moves the statements of tag 0 there and back: slot 0's
  // cursor is closed by the move, slot 1's stays open.
  Fetch other{.startpos = -1, .querytag = 3, .rbn = number};
  EXPECT_EQ(Run(other).res, 10);
  EXPECT_EQ(Run(one.Next()).Ids(), Slice(Kind1Ids(), 5, 5));
  EXPECT_EQ(Run(zero.Next()).res, -202);
}

TEST_F(SearchTest, SqlFromXml) {
  struct Case {
    const char* xml;
    int32_t regime;
    int32_t rcode;
    const char* holds;
  };
  for (const Case& c : {Case{kKind1Filter, 0, 0, "dt.dockind_id = 7001"},
                        Case{kKind1Filter, 3, 0, "AS p_70012"},
                        Case{"", 0, 0, "FROM documents_tree dt"},
                        Case{"<FILTER", 0, -100, ""}}) {
    std::string select = "x", sql = "x";
    int32_t rcode = -5;
    kernel_->Call<&IKernel::DocFGetSqlFromXml>(c.xml, select, sql, c.regime, rcode);
    EXPECT_EQ(rcode, c.rcode) << c.xml;
    EXPECT_EQ(select, "") << c.xml;
    EXPECT_NE(sql.find(c.holds), std::string::npos) << c.xml << ": " << sql;
    if (c.rcode == 0) {
      EXPECT_EQ(sql.find("dt.dockind_id = 7001") != std::string::npos,
                c.xml == std::string(kKind1Filter));
    }
  }
}

}  // namespace
}  // namespace talvex::kernel
