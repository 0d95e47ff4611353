// The logins known at an address on a clock of the test's own: how long a success is
// remembered, and how the table stays bounded whoever logs in from wherever.
#include "server/core/login_throttle/known_logins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace talvex::core {
namespace {

using std::chrono::seconds;

class KnownLoginsTest : public ::testing::Test {
 protected:
  explicit KnownLoginsTest(std::size_t capacity = KnownLogins::kDefaultCapacity)
      : known_(KnownLogins::Seams{.now = [this] { return now_; }, .keep = [this] { return keep_; }}, capacity) {}

  KnownLogins::Clock::time_point now_ = KnownLogins::Clock::time_point() + std::chrono::hours(1);
  seconds keep_ = seconds(100);
  KnownLogins known_;
};

TEST_F(KnownLoginsTest, ASuccessIsKnownAtItsAddressForTheTimeKeptFromTheLastOne) {
  known_.Remember("contact:1:7", "10.0.0.1");
  EXPECT_TRUE(known_.Known("contact:1:7", "10.0.0.1"));
  EXPECT_FALSE(known_.Known("contact:1:7", "10.0.0.2"));
  EXPECT_FALSE(known_.Known("contact:1:8", "10.0.0.1"));
  now_ += seconds(99);
  known_.Remember("contact:1:7", "10.0.0.1");  // renews it
  now_ += seconds(99);
  EXPECT_TRUE(known_.Known("contact:1:7", "10.0.0.1"));
  known_.Sweep();
  EXPECT_EQ(known_.Size(), 1u);
  now_ += seconds(1);
  EXPECT_FALSE(known_.Known("contact:1:7", "10.0.0.1"));
  known_.Sweep();
  EXPECT_EQ(known_.Size(), 0u);
  // A time of 0 remembers nothing.
  keep_ = seconds(0);
  known_.Remember("contact:1:7", "10.0.0.1");
  EXPECT_FALSE(known_.Known("contact:1:7", "10.0.0.1"));
  EXPECT_EQ(known_.Size(), 0u);
}

// Pairs kept across a restart come back for what is left of their time; a later success the
// table knows wins over an older stored one, and one past its time is not entered.
TEST_F(KnownLoginsTest, ARestoredPairIsKnownForWhatIsLeftOfItsTime) {
  known_.Restore("contact:1:7", "10.0.0.1", seconds(60));
  known_.Restore("contact:1:8", "10.0.0.1", seconds(100));
  known_.Remember("contact:1:9", "10.0.0.1");
  known_.Restore("contact:1:9", "10.0.0.1", seconds(90));
  EXPECT_EQ(known_.Size(), 2u);
  EXPECT_TRUE(known_.Known("contact:1:7", "10.0.0.1"));
  EXPECT_FALSE(known_.Known("contact:1:8", "10.0.0.1"));
  now_ += seconds(39);
  EXPECT_TRUE(known_.Known("contact:1:7", "10.0.0.1"));
  now_ += seconds(1);
  EXPECT_FALSE(known_.Known("contact:1:7", "10.0.0.1"));
  EXPECT_TRUE(known_.Known("contact:1:9", "10.0.0.1"));
}

class SmallKnownLoginsTest : public KnownLoginsTest {
 protected:
  SmallKnownLoginsTest() : KnownLoginsTest(64) {}
};

TEST_F(SmallKnownLoginsTest, OneLoginKeepsItsMostRecentAddressesAndTheTableItsCapacity) {
  keep_ = std::chrono::days(1);
  // One account logging in from many addresses keeps the most recent ones and pushes no one out.
  known_.Remember("contact:1:2", "10.0.0.1");
  now_ += seconds(1);
  for (int i = 0; i < 100; ++i, now_ += seconds(1)) known_.Remember("contact:1:7", "10.0.1." + std::to_string(i));
  EXPECT_EQ(known_.Size(), 1 + KnownLogins::kAddressesPerLogin);
  EXPECT_TRUE(known_.Known("contact:1:2", "10.0.0.1"));
  EXPECT_TRUE(known_.Known("contact:1:7", "10.0.1.99"));
  EXPECT_TRUE(known_.Known("contact:1:7", "10.0.1.84"));
  EXPECT_FALSE(known_.Known("contact:1:7", "10.0.1.83"));
  // A restored pair keeps to the same bound: the login's oldest address gives way only to a
  // later one.
  known_.Restore("contact:1:7", "10.0.2.1", seconds(3600));
  EXPECT_FALSE(known_.Known("contact:1:7", "10.0.2.1"));
  known_.Restore("contact:1:7", "10.0.2.2", seconds(0));
  EXPECT_TRUE(known_.Known("contact:1:7", "10.0.2.2"));
  EXPECT_FALSE(known_.Known("contact:1:7", "10.0.1.84"));
  EXPECT_EQ(known_.Size(), 1 + KnownLogins::kAddressesPerLogin);
  // Many logins: the table stays within its capacity, the oldest successes going first.
  for (int i = 0; i < 200; ++i, now_ += seconds(1)) known_.Remember("contact:2:" + std::to_string(i), "10.0.0.1");
  EXPECT_LE(known_.Size(), 64u);
  EXPECT_FALSE(known_.Known("contact:1:2", "10.0.0.1"));
  EXPECT_TRUE(known_.Known("contact:2:199", "10.0.0.1"));
}

}  // namespace
}  // namespace talvex::core
