// talvex-server against one user's client SQL that tries to fill the database's shared lock
// table (the test cluster's holds 38,400 entries), over IIOP with small bounds from the
// settings (MaxSessionLocks 300, MaxContactLocks 450): advisory locks are refused at once, the
// user-lock package stops at its bound, a PL/pgSQL loop that would fill the table is cancelled
// with the reason (and one that catches its cancels loses its backend), a transaction left idle
// past the bound is rolled back and its next change says why, and one user's sessions together
// past their bound lose the largest; meanwhile another user logs in and is answered, and so is
// the administrator. An Access job of one
// user is done while another user's SQL tries the job worker's keys; and a report job's session
// is counted with its user's sessions and ended by the same bounds, failing its job with the
// reason while the worker goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/tests/access_report_fixture.h"
#include "server/tests/client_sql_fixture.h"

namespace talvex::testing {
namespace {

using remote::IKernel;

constexpr int kSessionBound = 300, kContactBound = 450;  // MaxSessionLocks, MaxContactLocks

// The watch's refusal: ORA-01013, who held how many locks past which bound, the transaction gone.
void ExpectEnded(const SqlAnswer& a, const std::string& held, const std::string& more_than) {
  ExpectEndedByTheLockWatch(a, held);
  EXPECT_TRUE(Has(a.message, " locks in the database, more than the " + more_than)) << a.message;
}

class LockTableTest : public ClientSqlTest {
 protected:
  void SetUp() override {
    ClientSqlTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings("\"MaxSessionLocks\"=dword:0000012c\n\"MaxContactLocks\"=dword:000001c2\n");
    AddContact(3921, "holder");
    AddContact(3922, "other");
  }

  // Entries of the shared lock table the backends hold ("pid,pid"), dbms_lock's apart or alone.
  int Entries(const std::string& pids, bool user_locks = false) {
    return std::stoi(database_.RunAsSuperuser(
        "select count(*) from pg_locks where not fastpath and pid = any ('{" + pids + "}'::integer[]) and " +
        (user_locks ? "" : "not ") + "(locktype = 'advisory' and classid = 1413762123)"));
  }
  // Waits until the backends hold at most `bound` entries (at most ten seconds, forty times the
  // watch's period); what they hold then.
  int EntriesDownTo(const std::string& pids, int bound) {
    int held = Entries(pids);
    for (int i = 0; i < 200 && held > bound; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      held = Entries(pids);
    }
    return held;
  }

  // `count` temporary tables under lt_parent on the client's session, committed a hundred at a
  // time (each holds two entries until its transaction ends).
  void MakeTemporaryTables(remote::TKernelStub& kernel, int count) {
    ASSERT_EQ(Execute(kernel, "create temp table lt_parent (a integer)").status, 0);
    for (int made = 0; made < count; made += 100) {
      const SqlAnswer a = Execute(kernel, "begin for i in " + std::to_string(made + 1) + " .. " +
                                           std::to_string(std::min(made + 100, count)) +
                                           " loop execute 'create temp table lt_' || i || ' () inherits (lt_parent)';"
                                           " end loop; end;");
      ASSERT_EQ(a.status, 0) << a.message;
      kernel.Call<&IKernel::Commit>();
    }
  }

};

TEST_F(LockTableTest, OneUsersClientSqlFillsTheLockTableByNoRoad) {
  StartServer();
  auto holder = Client("holder");
  const std::string pid = Backend(*holder);

  // Advisory locks: refused at once, for want of the right.
  SqlAnswer a = Execute(*holder, "select count(pg_advisory_lock(424242, j)) from generate_series(1, 250000) j");
  EXPECT_EQ(a.status, -201);
  EXPECT_TRUE(Has(a.message, "ORA-01031")) << a.message;
  OthersAreAnswered("advisory locks");

  // The user-lock package: its bound, and not one lock more.
  a = Execute(*holder, "select count(dbms_lock.request(j, 6, 0, false)) from generate_series(1, 250000) j");
  EXPECT_EQ(a.status, -201);
  EXPECT_TRUE(Has(a.message, "ORA-00052")) << a.message;
  EXPECT_EQ(Entries(pid, true), 100);
  holder->Call<&IKernel::Rollback>();
  OthersAreAnswered("user locks");

  // A loop whose every turn is a sub-transaction that makes and drops a temporary table: 90,000
  // entries by its end, more than the table holds. The watch cancels it past the session's bound.
  a = Execute(*holder,
              "begin for i in 1 .. 30000 loop begin"
              " execute 'create temp table lt_turn (a integer)'; execute 'drop table lt_turn';"
              " exception when division_by_zero then null; end; end loop; end;");
  ExpectEnded(a, "the session held ", "300 one session may hold");
  EXPECT_LE(Entries(pid), kSessionBound);
  OthersAreAnswered("a loop of sub-transactions");
}

// A loop that catches every cancel (each turn a block of its own, whose locks pass to the
// transaction when it ends well, and which swallows query_canceled; a cancel that lands between
// two turns is swallowed by an outer block, which starts the loop again): its backend is ended,
// and the statement says why; the client goes on on a new one. A cancel may still land in the
// outer block's few statements: then the statement ends as any other, and it is tried again.
TEST_F(LockTableTest, AStatementThatCatchesItsCancelsLosesItsBackend) {
  StartServer();
  auto holder = Client("holder");
  std::string pid;
  SqlAnswer a;
  for (int attempt = 0; attempt < 3; ++attempt) {
    pid = Backend(*holder);
    a = Execute(*holder,
                "begin loop begin for i in 1 .. 1000000 loop begin"
                " execute 'create function pg_temp.lt_f' || i || '() returns integer language sql"
                " as ''select 1''';"
                " execute 'drop function pg_temp.lt_f' || i || '()';"
                " exception when query_canceled then null; end; end loop; exit;"
                " exception when query_canceled then null; end; end loop; end;");
    if (!Has(a.message, "; its transaction was rolled back")) break;
  }
  EXPECT_EQ(a.status, -201);
  EXPECT_TRUE(Has(a.message, "ORA-01013: user requested cancel of current operation: the session held ")) << a.message;
  EXPECT_TRUE(Has(a.message, "; its statement went on after it was cancelled, and its session was ended"))
      << a.message;
  EXPECT_EQ(database_.RunAsSuperuser("select count(*) from pg_stat_activity where pid = " + pid), "0");
  bool went_on = false, ended = false;
  for (const std::string& line : Log()) {
    went_on = went_on || Has(line, "оператор продолжался после отмены");
    ended = ended || Has(line, "OSCM : сессия " + pid + " продолжала запрос после его отмены и завершена");
  }
  EXPECT_TRUE(went_on);
  EXPECT_TRUE(ended);
  // Its keep-alive revives the session, on a backend of its own again.
  int32_t state = 1;
  EXPECT_EQ(holder->Call<&IKernel::UserNotification>(state), 0);
  EXPECT_NE(Backend(*holder), pid);
  OthersAreAnswered("a statement that catches its cancels");
}

// A transaction left idle past the session's bound is rolled back, and the session's next
// change says why, once; one user's two sessions, each within the session's bound, past the
// contact's together lose the larger one's transaction. (The first sixteen relation locks of a
// backend take no entry: the counts below are near, not exact.)
TEST_F(LockTableTest, IdleTransactionsPastTheBoundsAreRolledBack) {
  StartServer();
  auto first = Client("holder");
  auto second = Client("holder");
  const std::string one = Backend(*first), two = Backend(*second);
  MakeTemporaryTables(*first, 350);
  MakeTemporaryTables(*second, 290);

  // Some 335 entries in a few milliseconds, then idle (or cancelled, if the watch looked
  // while the statement ran).
  SqlAnswer a = Execute(*first, "lock table lt_parent in access share mode");
  if (a.status == 0) {
    EXPECT_EQ(EntriesDownTo(one, 0), 0);
    a = Execute(*first, "begin null; end;");
  }
  ExpectEnded(a, "the session held ", "300 one session may hold");
  EXPECT_EQ(Execute(*first, "begin null; end;").status, 0);  // once
  OthersAreAnswered("an idle transaction");

  // Some 275 entries, then some 234: each within the session's bound, past the contact's
  // together. The second's, the larger (and idle, whenever the watch looks), goes.
  ASSERT_EQ(Execute(*second, "lock table lt_parent in access share mode").status, 0);
  std::string some = "lock table lt_1";
  for (int i = 2; i <= 250; ++i) some += ", lt_" + std::to_string(i);
  const SqlAnswer first_more = Execute(*first, some + " in access share mode");
  EXPECT_EQ(first_more.status, 0) << first_more.message;
  EXPECT_LE(EntriesDownTo(one + "," + two, kContactBound), kContactBound);
  EXPECT_EQ(Entries(two), 0);
  EXPECT_GT(Entries(one), 200);
  ExpectEnded(Execute(*second, "begin null; end;"), "the sessions of its user held ",
              "450 one user's sessions may hold together, this one ");
  OthersAreAnswered("one user's sessions together");
}

// All clients' sessions together past their part of the table (1% of the test cluster's 38,400
// entries: 384) lose the largest transaction, another user's.
TEST_F(LockTableTest, AllClientsPastTheirPartOfTheTableLoseTheLargest) {
  WriteClientSettings("\"ClientLockTablePercent\"=dword:00000001\n");
  StartServer();
  auto holder = Client("holder");
  auto other = Client("other");
  const std::string one = Backend(*holder), two = Backend(*other);
  MakeTemporaryTables(*holder, 200);
  MakeTemporaryTables(*other, 260);
  // The larger first: idle whenever the watch looks.
  ASSERT_EQ(Execute(*other, "lock table lt_parent in access share mode").status, 0);
  ASSERT_EQ(Execute(*holder, "lock table lt_parent in access share mode").status, 0);
  EXPECT_LE(EntriesDownTo(one + "," + two, 384), 384);
  EXPECT_EQ(Entries(two), 0);
  EXPECT_GT(Entries(one), 150);
  ExpectEnded(Execute(*other, "begin null; end;"), "the clients' sessions held ",
              "384 all clients may hold together, this one ");
  EXPECT_EQ(Execute(*holder, "begin null; end;").status, 0);
  OthersAreAnswered("all clients together");
}

// An Access job of one user runs and ends while another user's SQL tries every road to the
// job worker's keys (7206 a job, 7207 a user) and keeps its transaction open.
TEST_F(LockTableTest, AnAccessJobIsDoneWhileAnotherUserTriesItsKeys) {
  constexpr int32_t kReport = 47600;
  InstallQuickAccessReport(kReport);
  StartServer();
  auto jobber = Client("holder");
  auto prober = Client("other");
  const std::string next_job = std::to_string(std::stoi(Run("select last_value from job_seq")) + 1);
  for (const std::string& sql : {
           "select count(pg_try_advisory_lock(7206, j)) from generate_series(" + next_job + ", " + next_job +
               " + 1000) j",
           std::string("select pg_advisory_lock(7207, 3921)"),
           std::string("select pg_advisory_xact_lock_shared(7207, 3921)"),
           "select count(take_report_job_locks(j, 3921)) from generate_series(" + next_job + ", " + next_job +
               " + 1000) j",
           std::string("select recover_report_jobs()"),
       }) {
    const SqlAnswer a = Execute(*prober, sql);
    EXPECT_EQ(a.status, -201) << sql;
    EXPECT_TRUE(Has(a.message, "ORA-01031")) << sql << ": " << a.message;
  }
  // The package's own key space is another: its lock 7206 is no job's.
  EXPECT_EQ(Execute(*prober, "select dbms_lock.request(7206, 6, 0, false) from dual").status, 0);
  // And keeps a transaction open meanwhile.
  ASSERT_EQ(Execute(*prober, "update contacts set last_name = last_name where ct_item_id = 3922").status, 0);

  const auto [job, state] = RunAccessJob(*jobber, kReport);
  EXPECT_EQ(state, "done") << Run("select message from report_jobs where job = " + job);
  EXPECT_EQ(Run("select count(*) from t_report where doc_rep_id = " + std::to_string(kReport) +
                " and sql_state like 'Таблица заполнена%'"),
            "1");
  prober->Call<&IKernel::Rollback>();
}

// A report job's session counts as a backend of its user's contact. Its report query takes
// entries of the lock table (advisory locks, through a routine of the schema's owner) and then
// sleeps: past one session's bound, catching its cancels, its backend is ended two looks after
// the cancel; within that bound, but past the user's sessions' bound together with what the
// user's client session holds, it is the largest and loses its transaction, while the client's
// session keeps its own. Each time the job fails with the watch's reason, its table says so,
// no report is kept, and the user's next job is done on the worker's new session.
TEST_F(LockTableTest, AReportJobsSessionCountsWithItsUsersSessions) {
  constexpr int32_t kTaking = 47700, kQuick = 47800;
  const auto run = [this](const std::string& sql) { return Run(sql); };
  Run("create function lt_take(n integer) returns integer language sql security definer"
      " set search_path = pg_catalog as $$"
      " select count(pg_advisory_xact_lock_shared(4747, i))::integer from generate_series(1, n) i $$");
  Run("create function lt_take_and_sleep(n integer, catching boolean) returns text language plpgsql as $$"
      " begin perform lt_take(n); loop begin perform pg_sleep(600); exception when query_canceled then"
      " if not catching then raise; end if; end; end loop; end $$");
  InstallQuickAccessReport(kQuick);
  struct Case {
    const char* name;
    const char* query;  // the report query of the job
    int client_holds;   // entries the user's client session holds meanwhile, idle
    std::string held, more_than, ending;
  };
  const Case cases[] = {
      {"past one session's bound, catching its cancels", "select lt_take_and_sleep(400, true) as name", 0,
       "the session held ", "300 one session may hold",
       "; its statement went on after it was cancelled, and its session was ended"},
      {"past its user's sessions' bound together", "select lt_take_and_sleep(290, false) as name", 180,
       "the sessions of its user held ", "450 one user's sessions may hold together, this one ",
       "; its transaction was rolled back"},
  };
  int32_t report = kTaking;
  for (const Case& c : cases) {
    report += 10;
    InstallAccessReport(run, report, report + 9, PackedReportTemplate(), {{"Report", c.query}});
  }
  StartServer();
  auto holder = Client("holder");
  const std::string pid = Backend(*holder);
  report = kTaking;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report += 10;
    if (c.client_holds > 0) {
      const SqlAnswer a = Execute(*holder, "begin perform lt_take(" + std::to_string(c.client_holds) + "); end;");
      ASSERT_EQ(a.status, 0) << a.message;
    }
    const auto [job, state] = RunAccessJob(*holder, report);
    EXPECT_EQ(state, "failed");
    const std::string message = Run("select message from report_jobs where job = " + job);
    EXPECT_TRUE(Has(message, "ORA-01013: user requested cancel of current operation: " + c.held)) << message;
    EXPECT_TRUE(Has(message, " locks in the database, more than the " + c.more_than)) << message;
    EXPECT_TRUE(Has(message, c.ending)) << message;
    EXPECT_EQ(Run("select sql_state from t_report where doc_rep_id = " + std::to_string(report)),
              "Таблица не заполнена: " + message);
    EXPECT_EQ(Run("select count(*) from doc_reports where num_report = " + std::to_string(report)), "0");
    if (c.client_holds > 0) {
      EXPECT_GE(Entries(pid), c.client_holds);  // the client's session kept its transaction
      holder->Call<&IKernel::Rollback>();
    }
    EXPECT_EQ(RunAccessJob(*holder, kQuick).second, "done");
  }
  bool counted = false, went_on = false, ended = false;
  for (const std::string& line : Log()) {
    counted = counted || Has(line, "Блокировки : сессия ReportJobs держала ");
    went_on = went_on || Has(line, "оператор продолжался после отмены");
    ended = ended || Has(line, "продолжала запрос после его отмены и завершена");
  }
  EXPECT_TRUE(counted);
  EXPECT_TRUE(went_on);
  EXPECT_TRUE(ended);
  OthersAreAnswered("a report job's session");
}

}  // namespace
}  // namespace talvex::testing
