#include "server/reports/media_filter.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/reports/tests/stream_bytes.h"

namespace talvex::reports {
namespace {

using testing::Bytes;

std::span<const uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The blocks as "id>next id>next|id>next", "" for none.
std::string Tree(const TDocReportFltr& f) {
  std::string text;
  for (size_t b = 0; b < f.FTree.size(); ++b) {
    if (b) text += "|";
    for (size_t e = 0; e < f.FTree[b].size(); ++e) {
      text += (e ? " " : "") + std::to_string(f.FTree[b][e].id) + ">" +
              std::to_string(f.FTree[b][e].next);
    }
  }
  return text;
}

// A whole filter: lists 1 (7, 8) and 2 (9), a kind block and two property blocks.
const std::string kWhole = Bytes()
                               .u16(2 + 3)
                               .u16(2).u32(7).u32(8)
                               .u16(1).u32(9)
                               .u16(2).u32(31001).u16(1).u32(31002).u16(2)
                               .u16(1).u32(31101).u16(0)
                               .u16(0)
                               .str();

TEST(MediaFilter, ReadsWhatTheStreamHolds) {
  struct Case {
    const char* what;
    std::string data;
    std::string tree;
    std::vector<int32_t> list1, list2;
  };
  const Case cases[] = {
      {"whole", kWhole, "31001>1 31002>2|31101>0|", {7, 8}, {9}},
      {"empty stream: no filter", "", "", {}, {}},
      {"N = 0: nothing else is read", Bytes().u16(0).u16(1).u32(5).str(), "", {}, {}},
      {"N = 2: lists and no block", Bytes().u16(2).u16(1).u32(5).u16(0).str(), "", {5}, {}},
      {"one byte only", Bytes().u8(5).str(), "", {}, {}},
      {"cut inside list 1", kWhole.substr(0, 2 + 2 + 4 + 2), "", {7}, {}},
      {"cut after the lists", kWhole.substr(0, 2 + 10 + 6), "", {7, 8}, {9}},
      {"cut inside the first block's second entry", kWhole.substr(0, 18 + 2 + 6 + 3), "31001>1",
       {7, 8}, {9}},
      {"cut before the last block's count", kWhole.substr(0, kWhole.size() - 2),
       "31001>1 31002>2|31101>0", {7, 8}, {9}},
      {"more blocks declared than present",
       Bytes().u16(2 + 100).u16(0).u16(0).u16(1).u32(4).u16(0).str(), "4>0", {}, {}},
      {"counts beyond the data reserve nothing", Bytes().u16(2 + 1).u16(0).u16(0).u16(65535).str(),
       "", {}, {}},
  };
  for (const Case& c : cases) {
    TDocReportFltr filter;
    filter.LoadFromStream(Span(c.data));
    EXPECT_EQ(Tree(filter), c.tree) << c.what;
    EXPECT_EQ(filter.FFilterList1, c.list1) << c.what;
    EXPECT_EQ(filter.FFilterList2, c.list2) << c.what;
    ASSERT_EQ(filter.FTreeIds.size(), filter.FTree.size()) << c.what;
  }
}

TEST(MediaFilter, KeepsEachBlocksIdsAndReplacesAnEarlierFilter) {
  TDocReportFltr filter;
  filter.LoadFromStream(Span(kWhole));
  EXPECT_EQ(filter.FTreeIds,
            (std::vector<std::vector<int32_t>>{{31001, 31002}, {31101}, {}}));
  filter.LoadFromStream(Span(Bytes().u16(3).u16(0).u16(0).u16(1).u32(-5).u16(65535).str()));
  EXPECT_EQ(Tree(filter), "-5>65535");
  EXPECT_EQ(filter.FTreeIds, (std::vector<std::vector<int32_t>>{{-5}}));
}

TEST(MediaFilter, NOfOneIsRefused) {
  TDocReportFltr filter;
  filter.LoadFromStream(Span(kWhole));
  EXPECT_THROW(filter.LoadFromStream(Span(Bytes().u16(1).u16(0).u16(0).str())),
               std::invalid_argument);
  EXPECT_TRUE(filter.FTree.empty());
}

}  // namespace
}  // namespace talvex::reports
