// What a call's statements may take (round_trip.h): libpq's buffers are sized, charged and given
// back by the layer, so that a large row or value costs the call only while it is read and
// nothing after; a row past the user's share or the result's bound never enters the process; a
// message other than a row past its bound closes the connection instead of being read; a
// registered client's statement on a client's session ends at its time bound, or when its
// client's connection closes, and a report job's at the bound its scope gives, with ORA-01013,
// and one that catches the cancel is cancelled again or has its backend ended.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/db/result_bounds.h"
#include "platform/db/session_access.h"
#include "platform/db/tests/db_test_support.h"
#include "platform/testing/process_memory.h"

namespace talvex::db::testing {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
// What libpq starts each of its two buffers with.
constexpr std::size_t kStartBuffers = 2 * (16 << 10);

class CallBoundsTest : public DbTest {
 protected:
  void SetUp() override {
    SetMaxResultBytes(64 * kMiB);
    call::SetMemoryBytes(64 * kMiB);
    call::SetHolderSharePercent(50);  // 32 MiB
    session_ = Connect();
  }
  void TearDown() override {
    session_.reset();
    SetMaxResultBytes(0);
    call::SetMemoryBytes(0);
    call::SetHolderSharePercent(0);
    SetClientStatementSeconds(0);
    EXPECT_EQ(call::MemoryInUse(), 0);
  }

  std::size_t BufferBytes() { return internal::SessionAccess::BufferBytes(*session_); }

  // The error `run` throws; an error of number 0 with "none" when it throws none.
  static OracleError ErrorOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const OracleError& e) {
      return e;
    }
    return OracleError(0, "none");
  }

  // The peak of this process's memory while `run` ran, above what it held before, in bytes.
  static std::int64_t PeakGrowth(const std::function<void()>& run) {
    EXPECT_TRUE(talvex::testing::ResetPeakMemory(getpid()));
    const long before = talvex::testing::ProcessMemoryKib(getpid(), "VmRSS");
    run();
    return (talvex::testing::ProcessMemoryKib(getpid(), "VmHWM") - before) * 1024;
  }

  std::shared_ptr<call::Holder> user_ = std::make_shared<call::Holder>();
  call::Scope call_{user_, -1, true};
  std::unique_ptr<Session> session_;
};

TEST_F(CallBoundsTest, LargeValuesCostTheBuffersOnlyWhileTheyAreRead) {
  struct Case {
    const char* name;
    std::function<void(Query&)> set_up;
  };
  const Case cases[] = {
      {"a row of 10 MB", [](Query& q) { q.SetSQL("select repeat('x', 10000000) as t"); }},
      {"a bind of 10 MB",
       [](Query& q) {
         q.SetSQL("select length(:T) as t");
         q.DeclareVariable("T", otString);
         q.SetVariable("T", Value(std::string(10000000, 'y')));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Query q(session_.get());
    c.set_up(q);
    q.Execute();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(BufferBytes(), kStartBuffers);
    // What the call holds now is the rows it keeps, not the buffers that read them too.
    EXPECT_LT(user_->bytes(), 11 * kMiB);
    q.Close();
    EXPECT_EQ(user_->bytes(), 0);
  }
}

TEST_F(CallBoundsTest, ARowPastTheUsersShareOrTheResultsBoundNeverEntersTheProcess) {
  struct Case {
    const char* name;
    std::int64_t max_result;
    const char* says;
  };
  const Case cases[] = {
      {"past the user's share", 64 * kMiB, "one user's calls"},
      {"past the result's bound", 8 * kMiB, "one call may read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMaxResultBytes(c.max_result);
    Query q(session_.get());
    q.SetSQL("select repeat('x', 30000000) as t");  // read, 60 MB: past the share of 32 MiB
    OracleError error(0, "");
    const std::int64_t peak = PeakGrowth([&] { error = ErrorOf([&] { q.Execute(); }); });
    EXPECT_EQ(error.ErrorCode(), 4030) << error.what();
    EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    EXPECT_LT(peak, 4 * kMiB);
    EXPECT_EQ(BufferBytes(), kStartBuffers);
    EXPECT_EQ(One(*session_, "select 'x' from dual").AsString(), "x");  // the session goes on
  }
}

TEST_F(CallBoundsTest, AMessageOtherThanARowPastItsBoundClosesTheConnection) {
  const OracleError error = ErrorOf([&] {
    Run(*session_, "do $$ begin raise exception '%', repeat('x', 3000000); end $$");
  });
  EXPECT_EQ(error.ErrorCode(), 4030) << error.what();
  EXPECT_NE(std::string(error.what()).find("other than a row"), std::string::npos) << error.what();
  EXPECT_TRUE(session_->ConnectionLost());
  EXPECT_EQ(session_->CheckConnection(true), ccReconnected);
  EXPECT_EQ(One(*session_, "select 'x' from dual").AsString(), "x");
}

TEST_F(CallBoundsTest, AStatementEndsAtItsWorksTimeBoundOnASessionThatServesClientsOnly) {
  SetClientStatementSeconds(1);
  const call::StatementBound job{1, "a report job's statement"};
  struct Case {
    const char* name;
    bool client_session;
    bool client_call;
    call::StatementBound bound;  // the scope's own
    const char* says;            // the refusal's bound; null: not cancelled
  };
  const Case cases[] = {
      {"a client's call on a client's session", true, true, {}, "ran longer than the 1 s a client's statement"},
      {"the server's own step on a client's session", true, false, {}, nullptr},
      {"a client's call on a session of the server's own", false, true, {}, nullptr},
      {"a report job's work on a session that serves it", true, false, job,
       "ran longer than the 1 s a report job's statement"},
      {"a report job's work on a session of the server's own", false, false, job, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_->SetClientSession(c.client_session);
    call::Scope call(user_, -1, c.client_call, c.bound);
    Query q(session_.get());
    q.SetSQL(c.says != nullptr ? "select pg_sleep(600) as s" : "select pg_sleep(1.5) as s");
    const OracleError error = ErrorOf([&] { q.Execute(); });
    if (c.says != nullptr) {
      EXPECT_EQ(error.ErrorCode(), 1013) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    } else {
      EXPECT_STREQ(error.what(), "none");
    }
    EXPECT_EQ(One(*session_, "select 'x' from dual").AsString(), "x");
  }
}

TEST_F(CallBoundsTest, AStatementWhoseClientsConnectionClosesIsCancelled) {
  int client[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, client), 0);
  session_->SetClientSession(true);
  const int backend = session_->Sid();
  auto statement = std::async(std::launch::async, [&] {
    call::Scope call(user_, client[0], true);
    Query q(session_.get());
    q.SetSQL("select pg_sleep(600) as s");
    return ErrorOf([&] { q.Execute(); });
  });
  auto observer = Connect();
  const std::string state = "select state from pg_stat_activity where pid = " + std::to_string(backend);
  for (int look = 0; look < 600 && One(*observer, state).AsString() != "active"; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(client[1]);  // the client goes
  ASSERT_EQ(statement.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  const OracleError error = statement.get();
  EXPECT_EQ(error.ErrorCode(), 1013) << error.what();
  EXPECT_NE(std::string(error.what()).find("the client's connection closed"), std::string::npos) << error.what();
  EXPECT_NE(One(*observer, state).AsString(), "active");
  close(client[0]);
}

// A client's SQL may catch the cancel (PL/pgSQL's `exception when query_canceled`): the layer
// cancels again each second, and a statement that still goes on, sending nothing for
// kEndStuckAfter, has its backend ended by the session's ender.
TEST_F(CallBoundsTest, AStatementThatCatchesTheCancelIsCancelledAgainOrItsBackendEnded) {
  // Time for the block to reach its handler first, on a loaded machine too.
  SetClientStatementSeconds(3);
  session_->SetClientSession(true);
  std::vector<int> ended;
  session_->SetStuckBackendEnder([&](int backend) {
    ended.push_back(backend);
    talvex::testing::TestDatabase::RunOnCluster("select pg_terminate_backend(" + std::to_string(backend) + ")");
  });
  struct Case {
    const char* name;
    const char* sql;
    bool backend_ended;
  };
  const Case cases[] = {
      {"catching the first cancel",
       "do $$ begin begin perform pg_sleep(600); exception when query_canceled then null; end;"
       " perform pg_sleep(600); end $$",
       false},
      // Two blocks deep: on a loaded machine two cancels may come close together (each is a
      // new connection to the postmaster), and the second then finds the inner block's handler.
      {"catching every cancel",
       "do $$ begin loop begin loop begin perform pg_sleep(600); exception when query_canceled then null;"
       " end; end loop; exception when query_canceled then null; end; end loop; end $$",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ended.clear();
    const int backend = session_->Sid();
    const OracleError error = ErrorOf([&] { Run(*session_, c.sql); });
    EXPECT_EQ(error.ErrorCode(), 1013) << error.what();
    EXPECT_NE(std::string(error.what()).find("ran longer than the 3 s"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("its session was ended") != std::string::npos, c.backend_ended)
        << error.what();
    EXPECT_EQ(ended, c.backend_ended ? std::vector<int>{backend} : std::vector<int>{});
    EXPECT_EQ(session_->ConnectionLost(), c.backend_ended);
    if (c.backend_ended) {
      EXPECT_EQ(session_->CheckConnection(true), ccReconnected);
    }
    EXPECT_EQ(One(*session_, "select 'x' from dual").AsString(), "x");
  }
}

}  // namespace
}  // namespace talvex::db::testing
