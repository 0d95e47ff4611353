#include "platform/host/chunked_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace talvex::host {
namespace {

// Elements stay where they were put while the sequence grows past several chunks, and read
// back in order by index and by ForEach.
TEST(ChunkedVectorTest, GrowsByChunksWithoutMovingWhatItHolds) {
  ChunkedVector<std::unique_ptr<int>, 4> values;
  EXPECT_TRUE(values.empty());
  std::vector<const std::unique_ptr<int>*> places;
  for (int i = 0; i < 11; ++i) {
    values.push_back(std::make_unique<int>(i));
    places.push_back(&values[values.size() - 1]);
  }
  ASSERT_EQ(values.size(), 11u);
  std::vector<int> seen;
  values.ForEach([&](std::unique_ptr<int>& v) { seen.push_back(*v); });
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(&values[i], places[i]) << i;
    EXPECT_EQ(*values[i], i);
    EXPECT_EQ(seen[i], i);
  }
}

}  // namespace
}  // namespace talvex::host
