// The join guard's limits on a clock of the test's own: five refusals of a host within a minute
// block it for a minute; refusals older than a minute no longer count.
#include "server/core/users/join_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace talvex::core {
namespace {

using std::chrono::seconds;

class JoinLimitsTest : public ::testing::Test {
 protected:
  // A caller of `host` whose entry check refuses it: whether it was looked at.
  bool Refused(const std::string& host) {
    GuessThrottle::Attempt attempt = throttle_.Begin(host, host);
    if (!attempt.Admitted()) return false;
    attempt.Failed();
    return true;
  }
  bool Blocked(const std::string& host) { return !throttle_.Begin(host, host).Admitted(); }

  GuessThrottle::Clock::time_point now_{};
  GuessThrottle throttle_{GuessThrottle::Seams{.now = [this] { return now_; },
                                               .limits = [] { return kJoinLimits; },
                                               .refusals = nullptr}};
};

TEST_F(JoinLimitsTest, FiveRefusalsWithinAMinuteBlockTheHostForAMinute) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Refused("a"));
  now_ += seconds(59);
  ASSERT_TRUE(Refused("a"));  // the fifth blocks
  EXPECT_TRUE(Blocked("a"));
  EXPECT_FALSE(Blocked("b"));  // other hosts go on
  now_ += seconds(59);
  EXPECT_TRUE(Blocked("a"));
  now_ += seconds(1);
  EXPECT_FALSE(Blocked("a"));
  // A refusal before the host was quiet for a minute blocks it for a minute again.
  ASSERT_TRUE(Refused("a"));
  now_ += seconds(59);
  EXPECT_TRUE(Blocked("a"));
}

TEST_F(JoinLimitsTest, RefusalsOlderThanAMinuteNoLongerCount) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Refused("a"));
  now_ += seconds(60);  // the first four have gone
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Refused("a"));
  EXPECT_FALSE(Blocked("a"));
}

}  // namespace
}  // namespace talvex::core
