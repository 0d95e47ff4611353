// The guess throttle on a clock of the test's own: when a key is delayed, for how long, what a
// right guess forgets, how many checks run at once, how the table stays bounded and how
// refusals reach the sink.
#include "server/core/login_throttle/guess_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace talvex::core {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Attempt = GuessThrottle::Attempt;

class GuessThrottleTest : public ::testing::Test {
 protected:
  explicit GuessThrottleTest(std::size_t capacity = GuessThrottle::kDefaultCapacity)
      : throttle_(GuessThrottle::Seams{.now = [this] { return now_; },
                                       .limits = [this] { return limits_; },
                                       .refusals =
                                           [this](const std::string& shown, int refused, int64_t seconds) {
                                             lines_.push_back(shown + ": " + std::to_string(refused) +
                                                              " in " + std::to_string(seconds) + " s");
                                           }},
                  capacity) {}

  bool Admits(const std::string& key) { return throttle_.Begin(key, key).Admitted(); }
  // An attempt with a wrong password; whether it was admitted to be checked.
  bool Fails(const std::string& key) {
    Attempt attempt = throttle_.Begin(key, key);
    if (!attempt.Admitted()) return false;
    attempt.Failed();
    return true;
  }
  bool Succeeds(const std::string& key) {
    Attempt attempt = throttle_.Begin(key, key);
    if (!attempt.Admitted()) return false;
    attempt.Succeeded();
    return true;
  }
  void FailTimes(const std::string& key, int times) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(Fails(key)) << key << " " << i;
  }

  GuessThrottle::Clock::time_point now_ = GuessThrottle::Clock::time_point() + std::chrono::hours(1);
  GuessLimits limits_{.failures = 5, .window = seconds(60), .first_delay = seconds(1),
                      .max_delay = seconds(60)};
  std::vector<std::string> lines_;
  GuessThrottle throttle_;
};

TEST_F(GuessThrottleTest, FiveWrongPasswordsInAMinuteDelayThatLoginAlone) {
  FailTimes("ADMIN", 4);
  now_ += seconds(59);
  ASSERT_TRUE(Fails("ADMIN"));  // the fifth within the minute
  EXPECT_FALSE(Admits("ADMIN"));
  EXPECT_FALSE(Succeeds("ADMIN"));  // the right password too: it is not looked at
  EXPECT_TRUE(Admits("CLERK"));
  now_ += milliseconds(999);
  EXPECT_FALSE(Admits("ADMIN"));
  now_ += milliseconds(1);
  EXPECT_TRUE(Succeeds("ADMIN"));
  // Forgotten: five wrong passwords again before the next delay.
  FailTimes("ADMIN", 4);
  EXPECT_TRUE(Admits("ADMIN"));
}

TEST_F(GuessThrottleTest, WrongPasswordsFurtherApartThanTheWindowDelayNothing) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Fails("ADMIN")) << i;
    now_ += seconds(15);  // four in every minute
  }
  EXPECT_TRUE(Admits("ADMIN"));
}

TEST_F(GuessThrottleTest, TheDelayDoublesWithEachWrongPasswordUpToItsBound) {
  FailTimes("ADMIN", 5);
  for (int delay : {1, 2, 4, 8, 16, 32, 60, 60, 60}) {
    SCOPED_TRACE(delay);
    now_ += seconds(delay) - milliseconds(1);
    EXPECT_FALSE(Admits("ADMIN"));
    now_ += milliseconds(1);
    EXPECT_TRUE(Fails("ADMIN"));
  }
  // Quiet for a minute after its delay: the login starts afresh, with five wrong passwords.
  now_ += seconds(60) + seconds(60);
  FailTimes("ADMIN", 4);
  EXPECT_TRUE(Admits("ADMIN"));
  ASSERT_TRUE(Fails("ADMIN"));
  now_ += seconds(1);
  ASSERT_TRUE(Fails("ADMIN"));
  now_ += seconds(1);
  EXPECT_FALSE(Admits("ADMIN"));  // two seconds now
}

TEST_F(GuessThrottleTest, TheLimitsOfNowApplyToARunningDelay) {
  limits_.first_delay = limits_.max_delay = seconds(3600);
  FailTimes("ADMIN", 5);
  now_ += seconds(600);
  EXPECT_FALSE(Admits("ADMIN"));
  limits_.first_delay = limits_.max_delay = seconds(1);
  EXPECT_TRUE(Succeeds("ADMIN"));
}

TEST_F(GuessThrottleTest, ChecksAtOnceAreBoundOnlyOnceAPasswordWasWrong) {
  {
    std::vector<Attempt> crowd;
    for (int i = 0; i < 100; ++i) {
      crowd.push_back(throttle_.Begin("ADMIN", "admin"));
      ASSERT_TRUE(crowd.back().Admitted()) << i;
    }
  }  // ended with no verdict: nothing counted
  FailTimes("ADMIN", 3);
  std::vector<Attempt> crowd;
  crowd.push_back(throttle_.Begin("ADMIN", "admin"));
  crowd.push_back(throttle_.Begin("ADMIN", "admin"));
  EXPECT_TRUE(crowd[0].Admitted());
  EXPECT_TRUE(crowd[1].Admitted());
  EXPECT_FALSE(Admits("ADMIN"));  // two wrong ones are all that is left before the delay
  crowd[0].Failed();
  crowd[1].Failed();
  EXPECT_FALSE(Admits("ADMIN"));  // delayed
  // After the delay, one check at a time.
  now_ += seconds(1);
  Attempt first = throttle_.Begin("ADMIN", "admin");
  EXPECT_TRUE(first.Admitted());
  EXPECT_FALSE(Admits("ADMIN"));
  first.Succeeded();
  EXPECT_TRUE(Admits("ADMIN"));
}

TEST_F(GuessThrottleTest, RefusalsReachTheSinkAsOneRunPerKeyWithTheirCount) {
  limits_.first_delay = seconds(10);
  FailTimes("ADMIN", 5);
  for (int i = 0; i < 35; ++i) {
    ASSERT_FALSE(Admits("ADMIN"));
    now_ += milliseconds(100);
  }
  FailTimes("GHOST", 5);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(Admits("GHOST"));
  throttle_.Sweep();  // both still delayed
  EXPECT_EQ(lines_, std::vector<std::string>{});

  now_ += seconds(10);
  EXPECT_TRUE(Admits("ADMIN"));  // the login's next admitted attempt writes its line
  throttle_.Sweep();             // the sweep writes the others'
  throttle_.Sweep();
  EXPECT_EQ(lines_, (std::vector<std::string>{"ADMIN: 35 in 4 s", "GHOST: 3 in 0 s"}));
}

TEST_F(GuessThrottleTest, AWrongGuessTellsWhetherItStartedTheKeysDelays) {
  for (int i = 0; i < 4; ++i) {
    Attempt attempt = throttle_.Begin("HOST", "host");
    ASSERT_TRUE(attempt.Admitted());
    EXPECT_FALSE(attempt.Failed()) << i;
  }
  Attempt fifth = throttle_.Begin("HOST", "host");
  EXPECT_TRUE(fifth.Failed());
  // Later delays of the same run tell nothing.
  now_ += seconds(1);
  Attempt sixth = throttle_.Begin("HOST", "host");
  ASSERT_TRUE(sixth.Admitted());
  EXPECT_FALSE(sixth.Failed());
}

TEST_F(GuessThrottleTest, KeysPastTheirBoundShareARecord) {
  const std::string stem(GuessThrottle::kMaxKeyBytes, 'x');
  FailTimes(stem + "a", 5);
  EXPECT_FALSE(Admits(stem + "b"));
}

class SmallGuessThrottleTest : public GuessThrottleTest {
 protected:
  static constexpr std::size_t kCapacity = 16;
  SmallGuessThrottleTest() : GuessThrottleTest(kCapacity) {}
};

TEST_F(SmallGuessThrottleTest, TheTableHoldsItsCapacityAndDelayedLoginsLongest) {
  limits_.first_delay = limits_.max_delay = seconds(3600);
  FailTimes("TARGET", 5);
  ASSERT_FALSE(Admits("TARGET"));
  // A flood of names, each wrong once, a millisecond apart.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(Fails("NAME" + std::to_string(i)));
    ASSERT_LE(throttle_.Size(), kCapacity);
    now_ += milliseconds(1);
  }
  EXPECT_FALSE(Admits("TARGET"));
  // Delayed ones go too when nothing else is left, the oldest first, each with its line.
  for (int i = 0; i < 100; ++i) {
    FailTimes("DELAYED" + std::to_string(i), 5);
    ASSERT_LE(throttle_.Size(), kCapacity);
    now_ += milliseconds(1);
  }
  EXPECT_EQ(lines_, std::vector<std::string>{"TARGET: 2 in 1 s"});
  EXPECT_TRUE(Admits("TARGET"));
  // What is left of the windows and the delays goes by the sweep.
  now_ += std::chrono::hours(2);
  throttle_.Sweep();
  EXPECT_EQ(throttle_.Size(), 0u);
}

}  // namespace
}  // namespace talvex::core
