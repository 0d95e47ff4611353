#include "server/core/memory/memory_status.h"

#include <gtest/gtest.h>

#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

TEST(MemoryStatus, FiguresAreConsistent) {
  const MemoryStatus s = ReadMemoryStatus();
  EXPECT_GT(s.total_physical, 0u);
  EXPECT_LE(s.available_physical, s.total_physical);
  EXPECT_GE(s.total_page_file, s.total_physical);
  EXPECT_LE(s.available_page_file, s.total_page_file);
  EXPECT_GT(s.total_virtual, 0u);
  EXPECT_LE(s.available_virtual, s.total_virtual);
  EXPECT_GE(s.load_percent, 0.0);
  EXPECT_LE(s.load_percent, 100.0);
}

TEST(MemoryStatus, FiguresBeyond32BitsAreClampedNotNegative) {
  const struct { uint64_t bytes; int32_t shown; } cases[] = {
      {0, 0},
      {12345, 12345},
      {0x7fffffffu, 0x7fffffff},
      {0x80000000u, 0x7fffffff},                  // 2 GiB would turn negative
      {uint64_t{24} << 30, 0x7fffffff},           // 24 GiB
      {uint64_t{1} << 47, 0x7fffffff},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampToInt32(c.bytes), c.shown) << c.bytes;
}

TEST(MemoryStatus, RowHoldsLoadSixFiguresAndTwoZeros) {
  MemoryStatus s;
  s.load_percent = 42.5;
  s.total_physical = uint64_t{24} << 30;
  s.available_physical = 1000;
  s.total_page_file = 2000;
  s.available_page_file = 3000;
  s.total_virtual = uint64_t{1} << 47;
  s.available_virtual = 4000;
  for (bool compress : {false, true}) {
    TAnyArray row = TAnyArray::CreateFromVariant(MemoryStatusRow(s, compress), compress, NullAware::kOn);
    ASSERT_EQ(row.Count(), 1);
    ASSERT_EQ(row.TypesCount(), 9);
    EXPECT_EQ(row.Types(0), akFloat);
    EXPECT_DOUBLE_EQ(row.GetValue(0, 0).ToDouble(), 42.5);
    const int32_t expected[] = {0x7fffffff, 1000, 2000, 3000, 0x7fffffff, 4000, 0, 0};
    for (int c = 1; c < 9; ++c) {
      EXPECT_EQ(row.Types(c), akInteger) << c;
      EXPECT_EQ(row.GetValue(0, c).ToInt32(), expected[c - 1]) << c;
    }
  }
}

}  // namespace
}  // namespace talvex::core
