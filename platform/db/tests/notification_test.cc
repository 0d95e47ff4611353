// Notifications, which PostgreSQL 15 lets every role ask for (LISTEN) and send (NOTIFY), and
// which libpq keeps for the connection until asked for them: pg_notify is nobody's; a commit
// of the layer's sends UNLISTEN * first, so a LISTEN in the transaction never takes effect; and
// what arrives all the same (a LISTEN that an autocommitted statement's routine made, here a
// routine of the test's own; a transaction that listens to itself gets every notification it
// sent at its commit, in that one round trip) is taken off the connection as it is parsed and
// charged meanwhile: 79 MB of them leave the process's peak memory where it was, within a
// client's share of 8 MiB.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/call/call_memory.h"
#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"
#include "platform/testing/process_memory.h"

namespace talvex::db::testing {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr int kNotifications = 10000;  // of 7,900 bytes each: 79 MB
// What the process's peak may grow by while they arrive: libpq's buffers, a few notifications
// at a time, the allocator's slack.
constexpr long kPeakGrowthKib = 16 * 1024;

class NotificationTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    // A routine that LISTENs and NOTIFYs through dynamic SQL, where no translation sees it,
    // each payload its own (the database sends one of identical ones).
    database_->RunAsSuperuser(
        "create function public.notify_flood(channel text, n integer) returns integer language plpgsql as $$"
        " begin"
        "   execute format('listen %I', channel);"
        "   for i in 1..n loop execute format('notify %I, %L', channel, repeat('x', 7890) || i); end loop;"
        "   return n;"
        " end $$");
  }

  void SetUp() override {
    call::SetMemoryBytes(16 * kMiB);
    call::SetHolderSharePercent(50);
    session_ = Connect();
  }
  void TearDown() override {
    session_.reset();
    call::SetMemoryBytes(0);
    call::SetHolderSharePercent(0);
  }

  int Listening() {
    return static_cast<int>(One(*session_, "select count(*) from pg_listening_channels()").AsInteger());
  }

  // The peak of the process's memory above what it held when `run` began, in KiB.
  static long PeakGrowthKib(const std::function<void()>& run) {
    const pid_t self = getpid();
    EXPECT_TRUE(talvex::testing::ResetPeakMemory(self));
    const long before = talvex::testing::ProcessMemoryKib(self, "VmRSS");
    run();
    return talvex::testing::ProcessMemoryKib(self, "VmHWM") - before;
  }

  std::unique_ptr<Session> session_;
};

TEST_F(NotificationTest, PgNotifyIsNobodysAndAListenInATransactionEndsAtItsCommit) {
  try {
    One(*session_, "select pg_notify('p10n', 'x')");
    ADD_FAILURE() << "pg_notify ran";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 1031) << e.what();
  }
  // A LISTEN the session's SQL made inside its transaction, and the transaction's own
  // notifications, end with the commit, whichever road it takes.
  Run(*session_, "begin execute 'listen p10n'; execute 'notify p10n, ''a'''; end;");
  session_->Commit();
  EXPECT_EQ(Listening(), 0);
  Run(*session_, "begin execute 'listen p10n'; end;");
  Run(*session_, "commit");
  EXPECT_EQ(Listening(), 0);
}

TEST_F(NotificationTest, WhatArrivesAllTheSameIsDroppedAsItComesAndChargedMeanwhile) {
  auto holder = std::make_shared<call::Holder>("contact 1");
  call::Scope call(holder, -1, true);
  // A statement with no transaction open commits on its own: the routine's LISTEN takes effect
  // and its notifications come back to it at that commit, in the statement's round trip.
  long growth = PeakGrowthKib([&] {
    EXPECT_EQ(One(*session_, "select public.notify_flood('p10n', " + std::to_string(kNotifications) + ")").AsInteger(),
              kNotifications);
  });
  EXPECT_LT(growth, kPeakGrowthKib);
  EXPECT_EQ(Listening(), 1);

  // Listening, the session gets another session's notifications when its transaction ends: a
  // rollback's round trip brings them.
  Run(*session_, "set lock_timeout = 0");  // a transaction
  database_->RunAsSuperuser("select count(pg_notify('p10n', repeat('y', 7890) || g)) from generate_series(1, " +
                            std::to_string(kNotifications) + ") g");
  growth = PeakGrowthKib([&] { session_->Rollback(); });
  EXPECT_LT(growth, kPeakGrowthKib);
  EXPECT_EQ(One(*session_, "select 'x' from dual").AsString(), "x");
  EXPECT_EQ(holder->bytes(), 0);
}

// The end of a registered client's call whose session ran a client's text unlistens it.
TEST_F(NotificationTest, AClientsCallEndsWithTheSessionListeningNowhere) {
  One(*session_, "select public.notify_flood('p10n', 1)");
  EXPECT_EQ(Listening(), 1);
  {
    call::Scope call(std::make_shared<call::Holder>("contact 1"), -1, true);
    EXPECT_EQ(Listening(), 1);
  }
  EXPECT_EQ(Listening(), 0);
}

}  // namespace
}  // namespace talvex::db::testing
