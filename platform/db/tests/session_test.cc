#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/own_backends.h"
#include "platform/db/session_access.h"
#include "platform/db/tests/db_test_support.h"
#include "platform/testing/silent_listener.h"

namespace talvex::db::testing {
namespace {

class SessionTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s, "create table items (id integer primary key, name varchar(30))");
    Run(*s, "create table other_items (id integer)");
    s->Commit();
  }

  void SetUp() override {
    auto s = Connect();
    Run(*s, "delete from items");
    s->Commit();
  }

  static std::int64_t Count(Session& s, const std::string& where = "1 = 1") {
    return One(s, "select count(*) from items where " + where).AsInteger();
  }

  // Until the session's backend runs a pg_sleep (at most ten seconds, against a hang).
  static void WaitUntilSleeping(Session& s) {
    auto watcher = Connect();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (One(*watcher, "select count(*) from pg_stat_activity where pid = " + std::to_string(s.Sid()) +
                             " and state = 'active' and query like '%pg_sleep%'").AsInteger() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(SessionTest, LogsOnAndOff) {
  Session s;
  EXPECT_FALSE(s.Connected());
  EXPECT_EQ(s.Sid(), 0);
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  EXPECT_TRUE(s.Connected());
  EXPECT_EQ(s.LogonUsername(), talvex::testing::ServerRole());
  EXPECT_EQ(One(s, "select pg_backend_pid()").AsInteger(), s.Sid());
  s.LogOff();
  EXPECT_FALSE(s.Connected());
  EXPECT_EQ(s.Sid(), 0);
  s.LogOff();  // a second log-off does nothing
}

// What a caller keeps about a connection (a registration in a package) holds while the use
// mark stays; a mark names one use of one session, and another thread's use or a new
// connection shows.
TEST_F(SessionTest, UseMarksTellWhetherAnyoneUsedTheSession) {
  auto a = Connect();
  auto b = Connect();
  const std::uint64_t mark = a->LastUse();
  EXPECT_NE(mark, 0u);
  EXPECT_EQ(a->LastUse(), mark);  // reading the mark is no use
  EXPECT_TRUE(a->UsedOnlyByThisThreadSince(mark));
  Run(*b, "select 1");
  EXPECT_EQ(a->LastUse(), mark);  // another session's use is not this one's
  EXPECT_GT(b->LastUse(), mark);  // and takes a mark of its own
  const std::vector<std::pair<const char*, std::function<void(Session&)>>> uses = {
      {"query", [](Session& s) { Run(s, "select 1"); }},
      {"change", [](Session& s) { Run(s, "insert into items values (1, 'a')"); }},
      {"commit", [](Session& s) { s.Commit(); }},
      {"rollback", [](Session& s) { s.Rollback(); }},
      {"savepoint", [](Session& s) { s.Savepoint("sp"); }},
      {"probe", [](Session& s) { s.CheckConnection(false); }},
  };
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    const std::uint64_t before = a->LastUse();
    use(*a);
    EXPECT_GT(a->LastUse(), before);
    EXPECT_TRUE(a->UsedOnlyByThisThreadSince(before));
  }
  // A pool's threads take turns: a use from this thread after another's mark is this one's.
  std::uint64_t other_mark = 0;
  std::thread([&] {
    Run(*a, "select 1");
    other_mark = a->LastUse();
  }).join();
  Run(*a, "select 1");
  EXPECT_TRUE(a->UsedOnlyByThisThreadSince(other_mark));
  const std::uint64_t before = a->LastUse();
  std::thread([&] { Run(*a, "select 1"); }).join();
  EXPECT_FALSE(a->UsedOnlyByThisThreadSince(before));
  Run(*a, "select 1");  // back on this thread: the other's use still counts
  EXPECT_FALSE(a->UsedOnlyByThisThreadSince(before));
  const std::uint64_t after_other = a->LastUse();
  EXPECT_TRUE(a->UsedOnlyByThisThreadSince(after_other));
  a->LogOn();  // a new connection keeps nothing of the old one
  EXPECT_FALSE(a->UsedOnlyByThisThreadSince(after_other));
  const std::uint64_t logged_on = a->LastUse();
  a->LogOff();
  EXPECT_FALSE(a->UsedOnlyByThisThreadSince(logged_on));
}

TEST_F(SessionTest, RefusesLogonsThatCannotBeRight) {
  struct Case {
    std::string user;
    std::string password;
    std::string database;
    int code;
  };
  const std::string role = talvex::testing::ServerRole();
  // A password counts over TCP: on the socket the role logs on by peer authentication.
  const std::string tcp = std::regex_replace(Conninfo(), std::regex(R"(host=\S+)"), "host=127.0.0.1");
  const Case cases[] = {
      {"", "", Conninfo(), 1017},  // never falls back to the operating system's user
      {"nobody_here", "", Conninfo(), 1017},
      {role, "not-the-password", tcp, 1017},
      {role, "", Conninfo() + " dbname=no_such_database", 12514},
      {role, "", "no_such_service", 12514},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " " + c.database);
    Session s;
    try {
      s.LogOn(c.user, c.password, c.database);
      ADD_FAILURE() << "logged on as '" << c.user << "'";
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << e.what();
      EXPECT_EQ(std::string(e.what()).substr(0, 4), "ORA-");
    }
    EXPECT_FALSE(s.Connected());
  }
}

// The role may change its own defaults (a client's statement can run ALTER ROLE ... SET):
// the server's sessions keep the settings they rely on whatever the role's defaults say.
TEST_F(SessionTest, SessionSettingsWinOverTheRolesDefaults) {
  const std::string role = talvex::testing::ServerRole();
  auto owner = Connect();
  const std::string database = One(*owner, "select current_database()").AsString();
  const std::string alter = "alter role " + role + " in database " + database;
  struct Setting {
    const char* name;
    const char* role_default;
  };
  const Setting settings[] = {
      {"search_path", "pg_catalog"},        {"DateStyle", "SQL, DMY"},
      {"TimeZone", "Pacific/Kiritimati"},   {"orafce.timezone", "Pacific/Kiritimati"},
      {"bytea_output", "escape"},           {"extra_float_digits", "-15"},
      {"statement_timeout", "1"},           {"default_transaction_read_only", "on"},
      {"lock_timeout", "1"},                {"idle_in_transaction_session_timeout", "1s"},
      {"idle_session_timeout", "4s"},       {"max_parallel_workers_per_gather", "4"},
      {"work_mem", "1GB"},                  {"hash_mem_multiplier", "8"},
      {"temp_buffers", "1GB"},              {"maintenance_work_mem", "2GB"},
  };
  auto before = Connect();
  for (const Setting& setting : settings) {
    Run(*owner, alter + " set " + setting.name + " = '" + setting.role_default + "'");
  }
  owner->Commit();

  auto after = Connect();
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    const std::string show = std::string("select current_setting('") + setting.name + "')";
    EXPECT_EQ(One(*after, show).AsString(), One(*before, show).AsString());
  }
  EXPECT_EQ(One(*after, "select current_setting('search_path')").AsString(), "public,oracle,pg_catalog");
  // A backend's working memory, as stated; and the bound of its temporary files, which the
  // superuser stores for the role (scripts/db), the role cannot change.
  EXPECT_EQ(One(*after, "select string_agg(current_setting(n), ' ') from unnest(array['work_mem',"
                        " 'hash_mem_multiplier', 'temp_buffers', 'maintenance_work_mem']) n")
                .AsString(),
            "4MB 1 1MB 16MB");
  EXPECT_NE(One(*after, "select current_setting('temp_file_limit')").AsString(), "-1");
  EXPECT_THROW(Run(*after, "set temp_file_limit = -1"), OracleError);
  EXPECT_EQ(One(*after, "select to_char(to_date('2024-03-01', 'yyyy-mm-dd') + 1, 'dd.mm.yyyy')").AsString(),
            "02.03.2024");  // orafce's date arithmetic, found through the search path
  Run(*after, "insert into items values (1, 'written')");  // not read-only
  after->Commit();

  Run(*owner, alter + " reset all");
  owner->Commit();
}

TEST_F(SessionTest, LogOnToAServerThatNeverAnswersTimesOut) {
  talvex::testing::SilentListener silent;
  struct Case {
    int default_seconds;
    std::string own;  // the connection string's own timeout wins over the default
  };
  const Case cases[] = {{2, ""}, {600, " connect_timeout=2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    SetConnectTimeoutSeconds(c.default_seconds);
    Session s;
    const auto start = std::chrono::steady_clock::now();
    try {
      s.LogOn(talvex::testing::ServerRole(), "", silent.Conninfo() + c.own);
      ADD_FAILURE() << "logged on";
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 12170) << e.what();
      EXPECT_TRUE(std::string(e.what()).starts_with("ORA-12170: ")) << e.what();
      EXPECT_NE(std::string(e.what()).find("timeout expired"), std::string::npos) << e.what();
    }
    // The error says the time-out ended it; which one did, a bound for a hang tells: a log-on
    // without one would wait for ever, with the default's 600 s ten minutes, with 2 s about 2.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(s.Connected());
  }
  SetConnectTimeoutSeconds(kDefaultConnectTimeoutSeconds);
}

TEST_F(SessionTest, NothingIsVisibleToOthersBeforeCommit) {
  auto writer = Connect();
  auto reader = Connect();
  Run(*writer, "insert into items values (1, 'a')");
  EXPECT_EQ(Count(*reader), 0);
  writer->Commit();
  EXPECT_EQ(Count(*reader), 1);
  Run(*writer, "insert into items values (2, 'b')");
  writer->Rollback();
  EXPECT_EQ(Count(*writer), 1);
  writer->Commit();  // nothing open: nothing to do
  writer->Rollback();
}

TEST_F(SessionTest, FailingStatementUndoesOnlyItself) {
  auto s = Connect();
  Run(*s, "insert into items values (1, 'first')");
  try {
    Run(*s, "insert into items values (1, 'duplicate')");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 1);
  }
  EXPECT_THROW(Run(*s, "select 1 / 0 from items"), OracleError);  // a failing query as well
  Run(*s, "insert into items values (3, 'third')");
  s->Commit();
  auto other = Connect();
  EXPECT_EQ(Count(*other), 2);
  EXPECT_EQ(Count(*other, "id in (1, 3)"), 2);
}

// Queries inside a transaction keep the statement savepoint open for the statements after
// them; whatever mix of queries, changes, failures and the caller's savepoints follows, a
// failing statement still undoes only itself and a caller's savepoint still marks its place.
TEST_F(SessionTest, StatementLevelRollbackHoldsAcrossAnyMixOfStatements) {
  // Steps: q query, Q failing query, c a client's query, iN insert row N, I failing insert,
  // s the caller's savepoint, r rollback to it.
  struct Case {
    const char* steps;
    std::int64_t kept;  // the committed rows as a bit set of their ids
  };
  const Case cases[] = {
      {"i1 q Q i2", 0b110},
      {"i1 q I i2", 0b110},
      {"q i1 Q i2", 0b110},
      {"i1 q i2 q Q I i3", 0b1110},
      {"i1 q Q Q q i2 Q", 0b110},
      {"i1 q s i2 q r i3", 0b1010},
      {"i1 q s i2 q Q r q i3", 0b1010},
      {"i1 q s q i2 Q r I i4", 0b10010},
      {"i1 q c q Q i2 c Q", 0b110},
      {"q s i1 q Q r i2", 0b100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    auto s = Connect();
    Run(*s, "delete from items");
    s->Commit();
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      switch (step[0]) {
        case 'q': One(*s, "select count(*) from items"); break;
        case 'Q': EXPECT_THROW(One(*s, "select 1 / (count(*) - count(*)) from items"), OracleError); break;
        case 'c': {
          internal::Translation query;
          query.kind = internal::StatementKind::kQuery;
          query.sql = "select count(*) from items";
          internal::SessionAccess::Run(*s, query, internal::Params(), true);
          break;
        }
        case 'i': Run(*s, "insert into items values (" + step.substr(1) + ", 'x')"); break;
        case 'I': EXPECT_THROW(Run(*s, "insert into items values (null, 'x')"), OracleError); break;
        case 's': s->Savepoint("mark"); break;
        case 'r': s->RollbackToSavepoint("mark"); break;
      }
    }
    s->Commit();
    EXPECT_EQ(One(*Connect(), "select coalesce(sum(1 << id), 0) from items").AsInteger(), c.kept);
  }
}

TEST_F(SessionTest, FailingTransactionSettingUndoesOnlyItself) {
  auto s = Connect();
  Run(*s, "insert into items values (1, 'kept')");
  // Too late for an isolation level, and no such setting: each fails alone.
  for (const char* bad : {"set transaction isolation level serializable", "set transaction no_such_mode"}) {
    EXPECT_THROW(Run(*s, bad), OracleError) << bad;
  }
  Run(*s, "set transaction read only");  // a setting that may come late still takes effect
  EXPECT_THROW(Run(*s, "insert into items values (2, 'refused')"), OracleError);
  EXPECT_EQ(Count(*s), 1);
  s->Commit();
  EXPECT_EQ(Count(*Connect()), 1);
}

TEST_F(SessionTest, FailingFirstStatementLeavesASessionThatWorks) {
  auto s = Connect();
  EXPECT_THROW(Run(*s, "select 1 / 0"), OracleError);
  Run(*s, "insert into items values (1, 'a')");
  s->Commit();
  EXPECT_EQ(Count(*Connect()), 1);
}

TEST_F(SessionTest, StatementThatCannotBeSentLeavesTheSessionInStep) {
  auto s = Connect();
  Run(*s, "insert into items values (1, 'kept')");
  // More parameters than the protocol carries: refused before anything travels.
  internal::Translation statement;
  statement.kind = internal::StatementKind::kStatement;
  statement.sql = "insert into items values (2, 'never')";
  internal::Params params;
  for (int i = 0; i < 70000; ++i) params.Add(Value(i), otInteger);
  EXPECT_THROW(internal::SessionAccess::Run(*s, statement, params), DbError);
  EXPECT_EQ(One(*s, "select name from items where id = 1").AsString(), "kept");
  Run(*s, "insert into items values (3, 'third')");
  s->Commit();
  EXPECT_EQ(Count(*Connect()), 2);
}

TEST_F(SessionTest, SavepointsRollBackPartOfTheTransaction) {
  auto s = Connect();
  Run(*s, "insert into items values (1, 'kept')");
  s->Savepoint("Before_Second$#");
  Run(*s, "insert into items values (2, 'undone')");
  s->RollbackToSavepoint("BEFORE_SECOND$#");  // names ignore case, as in Oracle
  Run(*s, "insert into items values (3, 'kept')");
  try {
    s->RollbackToSavepoint("never_set");
    ADD_FAILURE() << "unknown savepoint accepted";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 1086);
  }
  s->Commit();
  EXPECT_EQ(Count(*s, "id in (1, 3)"), 2);
  EXPECT_EQ(Count(*s), 2);

  for (const char* bad : {"", "1x", "a b", "x\"; drop table items; --", "_x"}) {
    EXPECT_THROW(s->Savepoint(bad), DbError) << bad;
    EXPECT_THROW(s->RollbackToSavepoint(bad), DbError) << bad;
  }
  // A refused name is quoted no longer than a name can be: it may be a client's megabyte.
  try {
    s->Savepoint(std::string(1 << 20, 'x'));
    ADD_FAILURE() << "accepted";
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid savepoint name: '" + std::string(64, 'x') + "...'");
  }
}

TEST_F(SessionTest, LogOffCommitsUnlessAskedToRollBack) {
  for (bool rollback : {false, true}) {
    SCOPED_TRACE(rollback);
    SetUp();
    {
      Session s;
      s.SetRollbackOnDisconnect(rollback);
      s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
      Run(s, "insert into items values (1, 'x')");
    }  // the destructor logs off
    EXPECT_EQ(Count(*Connect()), rollback ? 0 : 1);
  }
}

TEST_F(SessionTest, CheckConnectionRevivesAKilledSession) {
  auto s = Connect();
  EXPECT_EQ(s->CheckConnection(true), ccOK);
  const int old_sid = s->Sid();
  database_->RunAsSuperuser("select pg_terminate_backend(" + std::to_string(old_sid) + ")");

  try {
    Run(*s, "select 1");
    ADD_FAILURE() << "statement on a killed session passed";
  } catch (const OracleError& e) {
    EXPECT_TRUE(e.ErrorCode() == 28 || e.ErrorCode() == 3113) << e.what();
  }
  EXPECT_TRUE(s->Connected());
  EXPECT_EQ(s->CheckConnection(false), ccError);
  EXPECT_EQ(s->CheckConnection(true), ccReconnected);
  EXPECT_NE(s->Sid(), old_sid);
  EXPECT_EQ(One(*s, "select 'x' from dual").AsString(), "x");
}

// What a keep-alive may ask of a session without a round trip: whether the server closed it.
TEST_F(SessionTest, ConnectionLostTellsAnEndedBackendWithoutARoundTrip) {
  Session never;
  EXPECT_FALSE(never.ConnectionLost());  // nothing to lose

  auto watcher = Connect();
  const auto end_backend = [&](int sid) {
    database_->RunAsSuperuser("select pg_terminate_backend(" + std::to_string(sid) + ")");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (One(*watcher, "select count(*) from pg_stat_activity where pid = " + std::to_string(sid)).AsInteger() != 0 &&
           std::chrono::steady_clock::now() < deadline) {
      watcher->Commit();  // a new snapshot of the server's activity
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    watcher->Commit();
  };

  // Ended while idle: the goodbye waits on the socket, no statement has run since.
  auto idle = Connect();
  Run(*idle, "insert into items values (1, 'x')");  // inside a transaction, too
  EXPECT_FALSE(idle->ConnectionLost());
  end_backend(idle->Sid());
  EXPECT_TRUE(idle->ConnectionLost());
  EXPECT_TRUE(idle->ConnectionLost());  // it stays so
  EXPECT_EQ(idle->CheckConnection(true), ccReconnected);
  EXPECT_FALSE(idle->ConnectionLost());

  // Ended, and a statement met it first.
  auto met = Connect();
  end_backend(met->Sid());
  EXPECT_THROW(Run(*met, "select 1"), OracleError);
  EXPECT_TRUE(met->ConnectionLost());

  // A statement running on a thread-safe session: the answer comes at once, not after it.
  auto busy = Connect();
  busy->SetThreadSafe(true);
  auto sleeper = std::async(std::launch::async, [&] { Run(*busy, "select pg_sleep(2)"); });
  while (One(*watcher, "select count(*) from pg_stat_activity where state = 'active' and pid = " +
                           std::to_string(busy->Sid())).AsInteger() == 0) {
    watcher->Commit();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(busy->ConnectionLost());
  EXPECT_EQ(sleeper.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  sleeper.get();
  EXPECT_FALSE(busy->ConnectionLost());
}

TEST_F(SessionTest, CheckConnectionLogsOnASessionThatIsNotConnected) {
  Session s;
  s.SetLogon(talvex::testing::ServerRole(), "", Conninfo());
  EXPECT_EQ(s.CheckConnection(false), ccError);
  EXPECT_EQ(s.CheckConnection(true), ccReconnected);
  EXPECT_TRUE(s.Connected());

  Session wrong;
  wrong.SetLogon("", "", Conninfo());
  EXPECT_EQ(wrong.CheckConnection(true), ccError);
}

TEST_F(SessionTest, CheckConnectionInsideATransactionKeepsItsWork) {
  auto s = Connect();
  Run(*s, "insert into items values (1, 'x')");
  EXPECT_EQ(s->CheckConnection(true), ccOK);
  s->Rollback();
  EXPECT_EQ(Count(*s), 0);
}

TEST_F(SessionTest, BreakCancelsAStatementFromAnotherThread) {
  Session s;
  s.SetThreadSafe(true);  // Break must not wait for the mutex the running statement holds
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  Run(s, "insert into items values (1, 'kept')");
  auto sleeper = std::async(std::launch::async, [&] {
    try {
      Run(s, "select pg_sleep(30)");
      return 0;
    } catch (const OracleError& e) {
      return e.ErrorCode();
    }
  });
  // Wait until the sleep itself runs, then break it: the same round trip first sets the
  // statement's savepoint, and a cancel that lands there takes the whole transaction back.
  WaitUntilSleeping(s);
  s.Break();
  // ORA-01013: the statement's answer is the cancel's, not its 30 s run's end.
  ASSERT_EQ(sleeper.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(sleeper.get(), 1013);
  // Only the cancelled statement was undone.
  s.Commit();
  EXPECT_EQ(Count(s), 1);
}

// Another thread ends a transaction it found holding too much: a statement under way fails
// with the reason and the whole transaction goes; an idle one goes at once and its next change
// or commit says why, once; a transaction that ended since it was marked is left alone.
TEST_F(SessionTest, AbandonedTransactionsEndAndTheirSessionSaysWhy) {
  Session s;
  s.SetThreadSafe(true);
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  const OracleError why(1013, "ORA-01013: user requested cancel of current operation: too many locks");
  const auto fails_with_why = [&](const std::function<void()>& step) {
    try {
      step();
      return std::string("no failure");
    } catch (const OracleError& e) {
      return std::string(e.what());
    }
  };

  // Marked, then committed: nothing to end.
  Run(s, "insert into items values (1, 'committed')");
  std::uint64_t mark = s.TransactionMark();
  s.Commit();
  EXPECT_EQ(s.AbandonTransaction(why, mark), Session::Abandoned::kNothing);
  EXPECT_EQ(s.AbandonTransaction(why, s.TransactionMark()), Session::Abandoned::kNothing);  // in none

  // Idle in a transaction: rolled back at once; a query still runs, the next change says why.
  Run(s, "insert into items values (2, 'abandoned')");
  Run(s, "insert into items values (3, 'abandoned')");  // the same transaction keeps its mark
  mark = s.TransactionMark();
  EXPECT_EQ(s.AbandonTransaction(why, mark), Session::Abandoned::kRolledBack);
  EXPECT_EQ(Count(s), 1);
  EXPECT_EQ(fails_with_why([&] { Run(s, "insert into items values (4, 'after')"); }), why.what());
  Run(s, "insert into items values (4, 'after')");  // once
  // ... or the next commit; a rollback forgets it.
  mark = s.TransactionMark();
  EXPECT_EQ(s.AbandonTransaction(why, mark), Session::Abandoned::kRolledBack);
  EXPECT_EQ(fails_with_why([&] { s.Commit(); }), why.what());
  Run(s, "insert into items values (5, 'after')");
  mark = s.TransactionMark();
  EXPECT_EQ(s.AbandonTransaction(why, mark), Session::Abandoned::kRolledBack);
  s.Rollback();
  Run(s, "insert into items values (5, 'after')");
  s.Commit();
  EXPECT_EQ(Count(s), 2);

  // Under way: the running statement fails with the reason, and the work before it is gone.
  Run(s, "insert into items values (6, 'before the sleep')");
  mark = s.TransactionMark();
  auto sleeper = std::async(std::launch::async, [&] {
    return fails_with_why([&] { Run(s, "select pg_sleep(30) from items for update"); });
  });
  WaitUntilSleeping(s);
  EXPECT_EQ(s.AbandonTransaction(why, mark), Session::Abandoned::kCancelled);
  ASSERT_EQ(sleeper.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(sleeper.get(), why.what());
  s.Commit();  // nothing more is owed
  EXPECT_EQ(Count(s), 2);
}

// A watch of what a backend holds, on another thread: a statement under way is cancelled with
// the reason and undoes only itself; an idle session's backend ends, its next use says why, once,
// and it is then not connected until it logs on again; a rollback forgets the reason. The
// backend id it read at log-on names its temporary relations' schema.
TEST_F(SessionTest, AWatchCancelsStatementsAndEndsIdleBackendsSayingWhy) {
  Session s;
  s.SetThreadSafe(true);
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  const OracleError why(4036, "ORA-04036: PGA memory used by the instance exceeds PGA_AGGREGATE_LIMIT: too much");
  const auto failure = [&](const std::function<void()>& step) {
    try {
      step();
      return std::string("no failure");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  Run(s, "create temp table watched (a integer)");
  {
    Query schema(&s);
    schema.SetSQL("select pg_my_temp_schema()::regnamespace::text as name from dual");
    schema.Execute();
    EXPECT_EQ(schema.Field("NAME").AsString(), "pg_temp_" + std::to_string(s.BackendId()));
  }
  EXPECT_FALSE(s.CancelStatement(why));  // nothing runs

  // Under way: the statement fails with the reason; the work before it stays.
  Run(s, "insert into items values (1, 'before the sleep')");
  auto sleeper = std::async(std::launch::async, [&] { return failure([&] { Run(s, "select pg_sleep(30)"); }); });
  WaitUntilSleeping(s);
  EXPECT_FALSE(s.EndIdleBackend(why, [](int) { return true; }));  // a call is under way
  EXPECT_TRUE(s.CancelStatement(why));
  ASSERT_EQ(sleeper.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(sleeper.get(), why.what());
  s.Commit();
  EXPECT_EQ(Count(s), 1);

  // Idle: asked first; then ended, its next use says why once, and it connects anew.
  const int backend = s.Sid();
  EXPECT_FALSE(s.EndIdleBackend(why, [&](int pid) { return pid != backend; }));
  EXPECT_EQ(s.Sid(), backend);
  EXPECT_TRUE(s.EndIdleBackend(why, [&](int pid) { return pid == backend; }));
  EXPECT_TRUE(s.EndReasonPending());
  EXPECT_TRUE(s.Connected());
  EXPECT_FALSE(s.ConnectionLost());
  EXPECT_EQ(s.Sid(), 0);
  EXPECT_EQ(failure([&] { Run(s, "select 1 from dual"); }), why.what());
  EXPECT_FALSE(s.EndReasonPending());
  EXPECT_FALSE(s.Connected());
  EXPECT_NE(failure([&] { Run(s, "select 1 from dual"); }), why.what());
  EXPECT_EQ(s.CheckConnection(true), ccReconnected);
  EXPECT_NE(s.Sid(), backend);
  EXPECT_NE(failure([&] { Run(s, "select count(*) from watched"); }), "no failure");  // gone with its backend
  s.Rollback();
  // A rollback forgets the reason.
  EXPECT_TRUE(s.EndIdleBackend(why, [](int) { return true; }));
  s.Rollback();
  EXPECT_FALSE(s.Connected());
  EXPECT_EQ(s.CheckConnection(true), ccReconnected);
  EXPECT_EQ(Count(s), 1);
}

// Idle only: a transaction is rolled back only while no call is under way on its session and
// none began since the use mark given.
TEST_F(SessionTest, AnIdleOnlyAbandonLeavesASessionInUseAlone) {
  Session s;
  s.SetThreadSafe(true);
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  const OracleError why(1013, "ORA-01013: user requested cancel of current operation: idle too long");
  Run(s, "insert into items values (1, 'pending')");
  const std::uint64_t mark = s.TransactionMark();
  const std::uint64_t seen = s.LastUse();
  EXPECT_TRUE(s.IdleSince(seen));
  Run(s, "insert into items values (2, 'pending')");  // a use since
  EXPECT_FALSE(s.IdleSince(seen));
  EXPECT_EQ(s.AbandonTransaction(why, mark, seen), Session::Abandoned::kNothing);
  EXPECT_EQ(Count(s), 2);

  auto sleeper = std::async(std::launch::async, [&] { Run(s, "select pg_sleep(1)"); });
  WaitUntilSleeping(s);
  EXPECT_FALSE(s.IdleSince(s.LastUse()));  // under way
  EXPECT_EQ(s.AbandonTransaction(why, mark, s.LastUse()), Session::Abandoned::kNothing);
  ASSERT_EQ(sleeper.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  sleeper.get();
  EXPECT_EQ(Count(s), 2);

  EXPECT_TRUE(s.IdleSince(s.LastUse()));
  EXPECT_EQ(s.AbandonTransaction(why, mark, s.LastUse()), Session::Abandoned::kRolledBack);
  EXPECT_EQ(Count(s), 0);
  Session unsafe;
  unsafe.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  EXPECT_FALSE(unsafe.IdleSince(unsafe.LastUse()));
}

// LOCK TABLE ... WAIT n waits n seconds for that statement alone; NOWAIT none; a failure undoes
// only itself, and lock_timeout is what it was before, also after a success.
TEST_F(SessionTest, LockTableWaitsAsLongAsItSaysAndNoLonger) {
  auto holder = Connect();
  auto waiter = Connect();
  Run(*holder, "lock table items in exclusive mode");
  Run(*waiter, "set lock_timeout = '7s'");
  waiter->Commit();
  const auto error_of = [&](const std::string& sql) {
    try {
      Run(*waiter, sql);
      return 0;
    } catch (const OracleError& e) {
      return e.ErrorCode();
    }
  };
  Run(*waiter, "insert into other_items values (1)");
  for (const char* sql : {"lock table items in share mode wait 1", "lock table items in share mode nowait",
                          "lock table items in share mode wait 0", "begin lock table items in share mode wait 1; end;",
                          "begin lock table items in share mode nowait; end;"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(error_of(sql), 54);
    EXPECT_EQ(One(*waiter, "select current_setting('lock_timeout')").AsString(), "7s");
    EXPECT_EQ(One(*waiter, "select count(*) from other_items").AsInteger(), 1);
  }
  EXPECT_EQ(error_of("lock table items in access exclusive mode"), 1737);
  EXPECT_EQ(error_of("lock table items"), 1737);
  holder->Commit();
  for (const char* sql : {"lock table items in share mode wait 1", "begin lock table items in share mode wait 1; end;"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(error_of(sql), 0);
    EXPECT_EQ(One(*waiter, "select current_setting('lock_timeout')").AsString(), "7s");
  }
  waiter->Rollback();
}

// The process's own backends are every connected session that is no client's, on the same
// cluster, as long as it is connected.
TEST_F(SessionTest, OwnBackendsAreTheSessionsThatAreNoClients) {
  auto watcher = Connect();
  auto own = Connect();
  Session client;
  client.SetClientSession(true);
  client.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  const auto listed = [&](const Session& s) {
    const std::vector<int> pids = OwnBackendsBeside(*watcher);
    return std::find(pids.begin(), pids.end(), s.Sid()) != pids.end();
  };
  EXPECT_TRUE(listed(*watcher));
  EXPECT_TRUE(listed(*own));
  EXPECT_FALSE(listed(client));
  client.SetClientSession(false);  // a kept session handed out, or back
  EXPECT_TRUE(listed(client));
  client.SetClientSession(true);
  EXPECT_FALSE(listed(client));
  const int gone = own->Sid();
  own->LogOff();
  const std::vector<int> pids = OwnBackendsBeside(*watcher);
  EXPECT_EQ(std::find(pids.begin(), pids.end(), gone), pids.end());
  Session unconnected;
  EXPECT_TRUE(OwnBackendsBeside(unconnected).empty());
}

TEST_F(SessionTest, ThreadSafeSessionServesSeveralThreads) {
  Session s;
  s.SetThreadSafe(true);
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      Query q(&s);
      q.SetSQL("select :n * 2 as twice from dual");
      q.DeclareVariable("n", otInteger);
      for (int i = 0; i < 50; ++i) {
        q.SetVariable("n", t * 1000 + i);
        q.Execute();
        if (q.Field("TWICE").AsInteger() != 2 * (t * 1000 + i)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(SessionTest, StatementsOnASessionNotLoggedOnAreRefused) {
  Session s;
  s.SetName("Kernel7");
  Query q(&s);
  q.SetSQL("select 1 from dual");
  try {
    q.Execute();
    ADD_FAILURE() << "ran without a connection";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "Session Kernel7 is not logged on");
  }
  EXPECT_THROW(s.Commit(), DbError);
  EXPECT_THROW(s.Savepoint("a"), DbError);
  Query orphan;
  orphan.SetSQL("select 1 from dual");
  EXPECT_THROW(orphan.Execute(), DbError);
}

// The session manager hands out a session whose log-on the database refused: its first
// statement names the database's reason, until a log-on succeeds.
TEST_F(SessionTest, StatementsAfterARefusedLogOnNameTheRefusal) {
  Session s;
  s.SetName("Kernel8");
  EXPECT_THROW(s.LogOn(talvex::testing::ServerRole(), "", Conninfo() + " dbname=no_such_database"), OracleError);
  s.LogOff();  // as the session manager does after a failed log-on
  Query q(&s);
  q.SetSQL("select 1 from dual");
  const auto refusal = [&] {
    try {
      q.Execute();
    } catch (const DbError& e) {
      return std::string(e.what());
    }
    return std::string("ran without a connection");
  };
  const std::string first = refusal();
  EXPECT_TRUE(first.starts_with("Session Kernel8 is not logged on: ORA-12514: ")) << first;
  EXPECT_NE(first.find("no_such_database"), std::string::npos) << first;

  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  s.LogOff();
  EXPECT_EQ(refusal(), "Session Kernel8 is not logged on");
}

}  // namespace
}  // namespace talvex::db::testing
