// What a client's text (one set by the caller, or carried by a substitution variable) leaves on
// its session for the calls after it is set back when the registered client's call ends
// (session.cc, CallEndResetText), without a round trip on the call's road: the working memory
// settings PostgreSQL lets every role raise, also when a rollback undid an earlier reset;
// temp_buffers, which cannot be set back once temporary tables used it, costs the session its
// backend, and its next statement says why (a check first passes it); the plan of the unnamed
// statement, with the constants the planner folded into it, goes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/call/call_memory.h"
#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/db/statement_set.h"
#include "platform/db/tests/db_test_support.h"
#include "platform/testing/process_memory.h"

namespace talvex::db::testing {
namespace {

constexpr long kMiBKib = 1024;

class CallEndResetTest : public DbTest {
 protected:
  void SetUp() override { session_ = Connect(); }

  // The length of a registered client's call.
  static std::unique_ptr<call::Scope> ClientCall() {
    return std::make_unique<call::Scope>(std::make_shared<call::Holder>("contact 1"), -1, true);
  }
  std::string Show(const std::string& setting) { return One(*session_, "show " + setting).AsString(); }
  // work_mem through a statement of the server's own, which owes no reset.
  std::string FixedWorkMem() {
    static const StatementDef kWorkMem{"WorkMem", "select current_setting('work_mem')"};
    Query q(session_.get());
    q.Define(kWorkMem);
    q.Execute();
    return q.Field(0).AsString();
  }

  std::unique_ptr<Session> session_;
};

TEST_F(CallEndResetTest, MemorySettingsComeBackAsLogOnSetThem) {
  struct Case {
    const char* raise;
    const char* setting;
    const char* raised;
    const char* logon;
  };
  const Case cases[] = {
      {"set work_mem = '64MB'", "work_mem", "64MB", "4MB"},
      // A query with no transaction open commits its set_config on its own.
      {"select set_config('hash_mem_multiplier', '8', false)", "hash_mem_multiplier", "8", "1"},
      {"begin execute 'set maintenance_work_mem = ''256MB'''; end;", "maintenance_work_mem", "256MB", "16MB"},
      {"set temp_buffers = '8MB'", "temp_buffers", "8MB", "1MB"},
  };
  for (const Case& c : cases) {
    auto call = ClientCall();
    Run(*session_, c.raise);
    EXPECT_EQ(Show(c.setting), c.raised) << c.raise;
    call.reset();
    EXPECT_EQ(Show(c.setting), c.logon) << c.raise;
    session_->Commit();
    EXPECT_EQ(Show(c.setting), c.logon) << c.raise;
  }
  // A statement entry whose substitution variable carries a client's text (the session owes
  // no reset before: a client's call with none of the texts above sends what they owed).
  static const StatementDef kClientText{"ClientText", ":SQL", {Substitution("SQL")}};
  {
    auto call = ClientCall();
    EXPECT_EQ(FixedWorkMem(), "4MB");
  }
  {
    auto call = ClientCall();
    Query q(session_.get());
    q.Define(kClientText);
    q.SetVariable("SQL", Value(std::string("set work_mem = '32MB'")));
    q.Execute();
    EXPECT_EQ(FixedWorkMem(), "32MB");
  }
  EXPECT_EQ(FixedWorkMem(), "4MB");
  // The server's own work (no client's call) keeps what it sets.
  Run(*session_, "set work_mem = '8MB'");
  EXPECT_EQ(Show("work_mem"), "8MB");
}

// A reset sent inside a transaction goes when the transaction rolls back, and with it what the
// transaction began with: a setting committed earlier in the call comes back, and the next
// client's call sets it back again.
TEST_F(CallEndResetTest, ARollbackOfTheResetsTransactionOwesItAgain) {
  auto call = ClientCall();
  Run(*session_, "set work_mem = '64MB'");
  session_->Commit();
  Run(*session_, "set lock_timeout = 0");  // the next transaction, open at the call's end
  call.reset();
  EXPECT_EQ(FixedWorkMem(), "4MB");
  // A call that runs none of a client's texts.
  call = ClientCall();
  session_->Rollback();
  EXPECT_EQ(FixedWorkMem(), "64MB");
  call.reset();
  EXPECT_EQ(FixedWorkMem(), "4MB");
}

// Whether the next statement or a check reads the failed reset first, the check is not the
// use that hears why: it passes the session as it is, and the next statement says why, once.
TEST_F(CallEndResetTest, TemporaryTablesOnRaisedTempBuffersCostTheBackend) {
  for (const bool checked_first : {false, true}) {
    SCOPED_TRACE(checked_first ? "a check first" : "a statement first");
    const int backend = session_->Sid();
    {
      auto call = ClientCall();
      Run(*session_,
          "begin execute 'set temp_buffers = ''8MB'''; execute 'create temp table reset_rows (n integer)';"
          " execute 'insert into reset_rows values (1)'; end;");
    }
    if (checked_first) {
      EXPECT_EQ(session_->CheckConnection(true), ccOK);
      EXPECT_TRUE(session_->EndReasonPending());
      EXPECT_TRUE(session_->Connected());
    }
    try {
      One(*session_, "select 'x' from dual");
      ADD_FAILURE() << "the session went on";
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 28);
      EXPECT_NE(std::string(e.what()).find("raised temp_buffers and used temporary tables"), std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(session_->EndReasonPending());
    EXPECT_FALSE(session_->Connected());
    EXPECT_EQ(session_->CheckConnection(true), ccReconnected);
    EXPECT_NE(session_->Sid(), backend);
    EXPECT_EQ(Show("temp_buffers"), "1MB");
    // The old backend ends (a bounded wait: only against a hang).
    const std::string gone = "select count(*) from pg_stat_activity where pid = " + std::to_string(backend);
    for (int i = 0; i < 100 && database_->RunAsSuperuser(gone) != "0"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(database_->RunAsSuperuser(gone), "0");
  }
}

// A constant the planner folds stays in the unnamed statement's plan until another unnamed
// statement comes: the call's end drops it, with nothing more sent on the session.
TEST_F(CallEndResetTest, TheUnnamedStatementsPlanEndsWithTheCall) {
  const int backend = session_->Sid();
  const long idle = talvex::testing::ProcessMemoryKib(backend, "RssAnon");
  auto call = ClientCall();
  EXPECT_EQ(One(*session_, "select length(repeat('x', 40000000) || now()::text) > 0").AsBoolean(), true);
  EXPECT_GT(talvex::testing::ProcessMemoryKib(backend, "RssAnon"), idle + 32 * kMiBKib);
  call.reset();
  // The backend runs the reset as it comes (a bounded wait: only against a hang).
  for (int i = 0; i < 100 && talvex::testing::ProcessMemoryKib(backend, "RssAnon") > idle + 8 * kMiBKib; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(talvex::testing::ProcessMemoryKib(backend, "RssAnon"), idle + 8 * kMiBKib);
}

}  // namespace
}  // namespace talvex::db::testing
