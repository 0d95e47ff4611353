// Which right passwords write their pair: the first, then one a period, whatever comes between;
// a failed write is tried again at the next; past its capacity the gate lets every pair through
// rather than forget one written within the period.
#include "server/core/known_login_store/renewal_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace talvex::core {
namespace {

using std::chrono::seconds;
const RenewalGate::Clock::time_point kStart{};

TEST(RenewalGateTest, WritesAPairOnceAPeriod) {
  RenewalGate gate(seconds(60), 10);
  EXPECT_TRUE(gate.Claim("a", kStart));
  EXPECT_FALSE(gate.Claim("a", kStart + seconds(1)));
  EXPECT_FALSE(gate.Claim("a", kStart + seconds(59)));
  EXPECT_TRUE(gate.Claim("b", kStart + seconds(59)));  // another pair is new
  EXPECT_TRUE(gate.Claim("a", kStart + seconds(60)));
  EXPECT_FALSE(gate.Claim("a", kStart + seconds(119)));
  EXPECT_TRUE(gate.Claim("a", kStart + seconds(120)));
}

TEST(RenewalGateTest, AFailedWriteIsTriedAgainAtTheNext) {
  RenewalGate gate(seconds(60), 10);
  ASSERT_TRUE(gate.Claim("a", kStart));
  gate.Failed("a");
  EXPECT_TRUE(gate.Claim("a", kStart + seconds(1)));
  EXPECT_FALSE(gate.Claim("a", kStart + seconds(2)));
}

TEST(RenewalGateTest, PastItsCapacityOnlyPairsWrittenAPeriodAgoGo) {
  RenewalGate gate(seconds(60), 3);
  for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(gate.Claim(key, kStart));
  // Full, and every pair written within the period: a new pair is written each time, unheld.
  EXPECT_TRUE(gate.Claim("d", kStart + seconds(10)));
  EXPECT_TRUE(gate.Claim("d", kStart + seconds(11)));
  EXPECT_EQ(gate.Size(), 3u);
  EXPECT_FALSE(gate.Claim("a", kStart + seconds(12)));
  // Once they are a period old they make room.
  EXPECT_TRUE(gate.Claim("d", kStart + seconds(60)));
  EXPECT_EQ(gate.Size(), 1u);
  EXPECT_FALSE(gate.Claim("d", kStart + seconds(61)));
  EXPECT_TRUE(gate.Claim("a", kStart + seconds(61)));
}

}  // namespace
}  // namespace talvex::core
