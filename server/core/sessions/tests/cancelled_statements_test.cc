// A watch's cancels: one ends its backend after kCancelRounds looks of its own service, and
// counts only while the watch keeps it.
#include <gtest/gtest.h>

#include <cstdint>

#include "server/core/sessions/cancelled_statements.h"

namespace talvex::core {
namespace {

TEST(CancelledStatementsTest, ACancelGoesOnAfterItsServicesLooksWhileKept) {
  CancelledStatements cancels;
  cancels.Sent(1, 100, 7);
  cancels.Sent(1, 101, 8);
  cancels.Sent(2, 100, 9);
  for (int look = 1; look < kCancelRounds; ++look) cancels.Look(1);
  EXPECT_TRUE(cancels.Pending(1, 100));
  EXPECT_FALSE(cancels.WentOn(1, 100));
  cancels.Look(1);
  EXPECT_TRUE(cancels.WentOn(1, 100));
  EXPECT_TRUE(cancels.WentOn(1, 101));
  EXPECT_FALSE(cancels.WentOn(2, 100));  // another service's looks age it not

  // Kept by backend and transaction, within the service named alone.
  cancels.KeepOnly(1, [](int pid, std::uint64_t transaction) { return pid == 101 && transaction == 8; });
  EXPECT_FALSE(cancels.Pending(1, 100));
  EXPECT_TRUE(cancels.WentOn(1, 101));
  EXPECT_TRUE(cancels.Pending(2, 100));
  cancels.Forget(1, 101);
  EXPECT_FALSE(cancels.Pending(1, 101));
  EXPECT_FALSE(cancels.WentOn(3, 1));
}

}  // namespace
}  // namespace talvex::core
