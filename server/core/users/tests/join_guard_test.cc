#include "server/core/users/join_guard.h"

#include <gtest/gtest.h>

namespace talvex::core {
namespace {

using Clock = RefusalThrottle::Clock;
using std::chrono::seconds;

TEST(RefusalThrottle, FiveRefusalsWithinAMinuteBlockTheHostForAMinute) {
  RefusalThrottle throttle;
  const Clock::time_point t0{};
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.NoteRefusal("a", t0 + seconds(i)));
  EXPECT_FALSE(throttle.Blocked("a", t0 + seconds(5)));
  EXPECT_TRUE(throttle.NoteRefusal("a", t0 + seconds(59)));  // the fifth blocks
  EXPECT_TRUE(throttle.Blocked("a", t0 + seconds(59)));
  EXPECT_TRUE(throttle.Blocked("a", t0 + seconds(118)));
  EXPECT_FALSE(throttle.Blocked("b", t0 + seconds(60)));  // other hosts go on
  EXPECT_FALSE(throttle.Blocked("a", t0 + seconds(119)));
  // After the block the count starts again.
  EXPECT_FALSE(throttle.NoteRefusal("a", t0 + seconds(120)));
}

TEST(RefusalThrottle, RefusalsOlderThanAMinuteNoLongerCount) {
  RefusalThrottle throttle;
  const Clock::time_point t0{};
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.NoteRefusal("a", t0 + seconds(i)));
  EXPECT_FALSE(throttle.NoteRefusal("a", t0 + seconds(60)));  // the first has gone
  EXPECT_FALSE(throttle.Blocked("a", t0 + seconds(60)));
  EXPECT_TRUE(throttle.NoteRefusal("a", t0 + seconds(60)));
}

}  // namespace
}  // namespace talvex::core
