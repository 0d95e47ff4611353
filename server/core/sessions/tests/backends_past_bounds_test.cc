// Which backends a watch ends past its three bounds (a backend's, a contact's, all clients'),
// and what /proc tells of a process's own memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "server/core/sessions/backends_past_bounds.h"
#include "server/core/sessions/process_memory.h"

namespace talvex::core {
namespace {

// One table row: the held amounts in backend order, each with its contact, the three bounds
// (backend, contact, all clients), and the picks expected, each as index, bound passed, what its
// group held at that pick, and that bound.
struct Case {
  const char* name;
  std::vector<HeldAmount> held;
  AmountBounds bounds;
  std::vector<PastBound> chosen;
};

TEST(BackendsPastBoundsTest, TheLargestGoFirstUntilTheRestIsWithin) {
  using enum BoundPassed;
  // Worked case: contact 7 holds 61 against 25, so the first 20 goes (ties go to the lower index),
  // leaving 41, still past, so the second goes, leaving 21. In the all-clients case contact 1's 56
  // drops to 28, then the 63 left over all clients is past 50 and the largest remaining, 28, goes.
  const Case cases[] = {
      {"all within", {{10, 1}, {20, 1}, {30, 2}}, {30, 50, 60}, {}},
      {"each past its own bound, whatever its group", {{31, 1}, {5, 1}, {40, 2}}, {30, 1000, 1000},
       {{0, kSession, 31, 30}, {2, kSession, 40, 30}}},
      {"a contact's largest until the rest is within; the other contact untouched",
       {{10, 1}, {25, 1}, {20, 1}, {25, 2}, {25, 2}},
       {30, 50, 1000},
       {{1, kContact, 55, 50}}},
      {"two of a contact when one is not enough", {{20, 7}, {20, 7}, {20, 7}, {1, 7}}, {30, 25, 1000},
       {{0, kContact, 61, 25}, {1, kContact, 41, 25}}},
      {"all clients' after the contacts', counting what those left", {{28, 1}, {28, 1}, {20, 2}, {15, 3}},
       {30, 40, 50},
       {{0, kContact, 56, 40}, {1, kAll, 63, 50}}},
      {"one chosen for its own bound counts no more", {{100, 1}, {20, 1}, {20, 1}}, {50, 45, 1000},
       {{0, kSession, 100, 50}}},
      {"nothing held is never chosen", {{0, 1}, {0, 1}}, {-1, -1, -1}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackendsPastBounds(c.held, c.bounds), c.chosen) << c.name;
  }
}

TEST(ProcessMemoryTest, ThisProcessHoldsWhatItTouchesAndIsNoDatabaseBackend) {
  const std::optional<long long> before = PrivateBytes(getpid());
  ASSERT_TRUE(before.has_value());
  // 32 MiB, touched one byte every 4096 bytes so that its pages are counted as the process's own;
  // the check allows a tenth less.
  constexpr std::size_t kBytes = 32 << 20;
  char* block = static_cast<char*>(std::malloc(kBytes));
  ASSERT_NE(block, nullptr);
  for (std::size_t i = 0; i < kBytes; i += 4096) block[i] = 1;
  const std::optional<long long> touched = PrivateBytes(getpid());
  std::free(block);
  ASSERT_TRUE(touched.has_value());
  EXPECT_GE(*touched - *before, static_cast<long long>(kBytes) * 9 / 10);
  EXPECT_FALSE(IsPostgresProcess(getpid()));
  EXPECT_FALSE(PrivateBytes(-1).has_value());
  EXPECT_FALSE(IsPostgresProcess(-1));
}

}  // namespace
}  // namespace talvex::core
