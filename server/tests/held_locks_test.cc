// talvex-server against one user's client SQL that holds locks others wait on, over IIOP with
// small bounds from the settings (MaxIdleBlockerSeconds 2): a lock that stops reads of a shared
// table is refused by the access layer and ended by the lock watch when it comes by a road the
// layer does not see, while a session's own temporary table stays its own to lock; EXCLUSIVE
// mode, Oracle's, lets the administrator and another user log in and read the table; a
// transaction the server's own work waits on is ended; and a transaction left idle while it
// blocks another user's update is rolled back at the bound, while one whose statement runs
// keeps its row locks.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "server/tests/client_sql_fixture.h"

namespace talvex::testing {
namespace {

class HeldLocksTest : public ClientSqlTest {
 protected:
  void SetUp() override {
    ClientSqlTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings(DwordSetting("MaxIdleBlockerSeconds", 2) + DwordSetting("ClientStatementSeconds", 120));
    AddContact(3931, "holder");
    AddContact(3932, "other");
  }

  // The locks backend `pid` holds on the relation named `relation` in `mode`.
  int Locks(const std::string& pid, const std::string& relation, const std::string& mode) {
    return std::stoi(database_.RunAsSuperuser(
        "select count(*) from pg_locks l join pg_class c on c.oid = l.relation where l.pid = " + pid +
        " and c.relname = '" + relation + "' and l.mode = '" + mode + "' and l.granted"));
  }
};

TEST_F(HeldLocksTest, ALockThatStopsReadsIsRefusedOrEnded) {
  StartServer();
  auto holder = Client("holder");
  const std::string pid = Backend(*holder);
  for (const char* sql : {"lock table contacts in access exclusive mode", "lock table contacts",
                          "lock contacts in share update exclusive mode"}) {
    const SqlAnswer a = Execute(*holder, sql);
    EXPECT_EQ(a.status, -201) << sql;
    EXPECT_TRUE(Has(a.message, "ORA-01737: valid modes")) << sql << ": " << a.message;
  }
  EXPECT_EQ(Locks(pid, "contacts", "AccessExclusiveLock"), 0);

  // Its own temporary table, made earlier, is its own to lock so.
  ASSERT_EQ(Execute(*holder, "create temp table hl_own (a integer)").status, 0);
  ASSERT_EQ(Execute(*holder, "commit").status, 0);
  ASSERT_EQ(Execute(*holder, "begin execute 'truncate hl_own'; end;").status, 0);
  EXPECT_EQ(Locks(pid, "hl_own", "AccessExclusiveLock"), 1);
  // A shared table locked through a block's dynamic SQL: ended at the watch's next look (the
  // block's statement, if the look came while it ran).
  auto second = Client("holder");
  const std::string second_pid = Backend(*second);
  SqlAnswer a = Execute(*second, "begin execute 'lock table contacts in access exclusive mode'; end;");
  if (a.status == 0) {
    EXPECT_TRUE(Eventually([&] { return Locks(second_pid, "contacts", "AccessExclusiveLock") == 0; }));
    a = Execute(*second, "begin null; end;");
  }
  ExpectEndedByTheLockWatch(a, "the session held an exclusive lock on contacts, which stops every other session's reads of it");
  EXPECT_EQ(Execute(*second, "begin null; end;").status, 0);  // once
  EXPECT_TRUE(HasLineWith("Блокировки : сессия Kernel"));
  EXPECT_TRUE(HasLineWith(" держала исключительную блокировку contacts: "));
  // The look that ended it saw the holder's lock on its own table too, and left it.
  EXPECT_EQ(Locks(pid, "hl_own", "AccessExclusiveLock"), 1);
  EXPECT_EQ(Execute(*holder, "insert into hl_own values (1)").status, 0);
  EXPECT_EQ(Execute(*holder, "commit").status, 0);
  OthersAreAnswered("a lock that stops reads");
}

// Oracle's EXCLUSIVE mode is PostgreSQL's: it blocks the table's changes, never its reads. The
// logins change no row that references contacts, so the holder keeps its lock meanwhile.
TEST_F(HeldLocksTest, ExclusiveModeLetsOthersLogInAndRead) {
  StartServer();
  auto holder = Client("holder");
  const std::string pid = Backend(*holder);
  ASSERT_EQ(Execute(*holder, "lock table contacts in exclusive mode").status, 0);
  OthersAreAnswered("contacts locked in exclusive mode");
  EXPECT_EQ(Locks(pid, "contacts", "ExclusiveLock"), 1);
  EXPECT_EQ(Execute(*holder, "begin null; end;").status, 0);
  EXPECT_EQ(Execute(*holder, "commit").status, 0);
}

// The report job worker's recovery, one of the server's own sessions, waits on a client's
// EXCLUSIVE lock on report_jobs at its next round: the client's transaction ends a few seconds
// later, and the worker goes on with the next job.
TEST_F(HeldLocksTest, ATransactionTheServersOwnWorkWaitsOnIsEnded) {
  constexpr int32_t kReport = 47900;
  InstallQuickAccessReport(kReport);
  StartServer();
  auto holder = Client("holder");
  const std::string pid = Backend(*holder);
  ASSERT_EQ(Execute(*holder, "lock table report_jobs in exclusive mode").status, 0);
  EXPECT_TRUE(Eventually([&] { return Locks(pid, "report_jobs", "ExclusiveLock") == 0; }));
  ExpectEndedByTheLockWatch(Execute(*holder, "begin null; end;"),
              "its transaction held a lock that one of the server's own sessions");
  EXPECT_TRUE(HasLineWith(" задерживала сессию сервера "));
  auto other = Client("other");
  EXPECT_EQ(RunAccessJob(*other, kReport).second, "done");
}

// A transaction idle while it blocks another user's update is rolled back past
// MaxIdleBlockerSeconds; the update is then done, and the idle one's commit fails once. A
// blocker whose statement runs keeps its row locks however long another waits.
TEST_F(HeldLocksTest, AnIdleBlockerIsRolledBackAtTheBound) {
  StartServer();
  auto holder = Client("holder");
  auto other = Client("other");
  const std::string pid = Backend(*holder);
  const std::string update = "update contacts set last_name = 'Другой' where ct_item_id = 3931";

  // Running: past the bound, then committed at once.
  auto running = std::async(std::launch::async, [&] {
    return Execute(*holder, "begin update contacts set last_name = 'Первый' where ct_item_id = 3931;"
                            " perform pg_sleep(4); end;");
  });
  EXPECT_TRUE(Eventually([&] {
    return database_.RunAsSuperuser("select count(*) from pg_stat_activity where pid = " + pid +
                                    " and wait_event = 'PgSleep'") == "1";
  }));
  auto blocked = std::async(std::launch::async, [&] { return Execute(*other, update); });
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(running.get().status, 0);
  EXPECT_EQ(Execute(*holder, "commit").status, 0);
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(blocked.get().status, 0);
  EXPECT_EQ(Execute(*other, "commit").status, 0);
  EXPECT_EQ(Run("select last_name from contacts where ct_item_id = 3931"), "Другой");

  // Idle: rolled back at the bound.
  ASSERT_EQ(Execute(*holder, "update contacts set last_name = 'Первый' where ct_item_id = 3931").status, 0);
  blocked = std::async(std::launch::async, [&] { return Execute(*other, update); });
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(blocked.get().status, 0);
  EXPECT_EQ(Execute(*other, "commit").status, 0);
  ExpectEndedByTheLockWatch(Execute(*holder, "commit"), "the session stayed idle in a transaction holding a lock that another "
                                          "user's statement waited on, for more than the 2 s");
  EXPECT_EQ(Execute(*holder, "commit").status, 0);  // once
  EXPECT_EQ(Run("select last_name from contacts where ct_item_id = 3931"), "Другой");
  EXPECT_TRUE(HasLineWith(" простаивала, задерживая оператор сессии "));
}

}  // namespace
}  // namespace talvex::testing
