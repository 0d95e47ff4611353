// talvex-server against what one user's SQL makes its database backends hold, over IIOP with
// small bounds from the settings: held calls of several users whose rows their backends keep,
// a hash grown with a raised work_mem, a block holding several large values and many held
// cursors, past a backend's private memory (MaxBackendMB), a user's (ContactBackendPercent of
// BackendMemoryMB) and all clients' (BackendMemoryMB); temporary tables past a session's disk
// (MaxSessionTempMB) and a user's (ContactBackendPercent of ClientTempMB); and one statement
// past the cluster's bound on each process's address space (scripts/db). The offending calls
// fail with the reason, the backends come back within their bounds, and other users and the
// administrator are answered meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/tests/client_sql_fixture.h"

namespace talvex::testing {
namespace {

using remote::IKernel;

constexpr int64_t kMiB = int64_t{1} << 20;

// A first row of `bytes` bytes, then a second, then a third after an hour: the backend holds
// the first row's copies while it builds and sends it, and what its allocator keeps after.
std::string Holding(int bytes, const std::string& tag) {
  return "select case when g = 1 then repeat('x', " + std::to_string(bytes) + ") else '" + tag +
         "' end as name from generate_series(1, 3) g where g < 3 or pg_sleep(3600)::text = ''";
}

// A block that holds a value of `bytes` bytes for an hour: its backend holds it the whole time
// (made at run time, so that no plan keeps it).
std::string HoldingAValue(int bytes) {
  return "declare n integer := " + std::to_string(bytes) +
         " + (random() * 0)::integer; a text := repeat('a', n); begin perform pg_sleep(3600); end;";
}

class BackendWatchTest : public ClientSqlTest {
 protected:
  ConnectionPerCall connection_per_call_;  // ten held calls at once
  struct LoggedIn {
    std::string login;
    std::unique_ptr<remote::TKernelStub> kernel;
    int pid = 0;
  };

  LoggedIn LogInClient(const std::string& login) {
    LoggedIn c{login, Client(login), 0};
    c.pid = Backend(c);
    return c;
  }
  // The backend of the client's "Kernel" session now.
  static int Backend(LoggedIn& c) { return std::stoi(ClientSqlTest::Backend(*c.kernel)); }
  // A backend's private memory (RssAnon), 0 once it has gone.
  static int64_t PrivateBytes(int pid) {
    return std::filesystem::exists("/proc/" + std::to_string(pid)) ? StatusOf(pid, "RssAnon:") : 0;
  }
  // The client's keep-alive, which opens anew a session whose backend has gone.
  static void KeepAlive(LoggedIn& c) {
    int32_t state = -1;
    EXPECT_EQ(c.kernel->Call<&IKernel::UserNotification>(state), 0);
  }
  bool Gone(int pid) {
    return database_.RunAsSuperuser("select count(*) from pg_stat_activity where pid = " + std::to_string(pid)) == "0";
  }
};

// Held calls of several users whose backends keep what they made, in three steps so that each
// bound is the first one passed at its step: one backend past a backend's bound alone (a first
// row of 20 MB: some 45 MB while it is built and sent); then one user's three backends past
// their user's bound together (blocks holding values of 16 MB: some 21 MB a backend); then six
// users of one such call each joining them, all of them past all clients' bound, also when a
// value's copies while it was built passed the user's bound twice at the second step. The
// largest are cancelled until each backend, each user and all together are within their bounds
// again, while the other calls go on holding; the cancelled calls say why. A look sees each backend at one
// moment: between two looks a statement may make and free the copies of a value it builds and
// sends (up to three), which is what one look may miss.
TEST_F(BackendWatchTest, HeldCallsOfSeveralUsersComeBackWithinTheirBounds) {
  constexpr int64_t kSession = 40, kAll = 120, kContact = kAll * 45 / 100;  // MiB
  constexpr int kValue = 16000000;
  // Long enough that the calls held since the second step still hold at the third.
  constexpr int kHeldSeconds = 20;
  WriteClientSettings(DwordSetting("MaxBackendMB", kSession) + DwordSetting("BackendMemoryMB", kAll) +
                      DwordSetting("ContactBackendPercent", 45) + DwordSetting("ClientStatementSeconds", kHeldSeconds));
  AddContact(3925, "big");
  AddContact(3921, "held1");
  for (int i = 2; i <= 7; ++i) AddContact(3925 + i, "held" + std::to_string(i));
  AddContact(3924, "other");
  StartServer();
  struct Held {
    LoggedIn client;
    int bytes;  // of the value it holds
    int64_t peak = 0;
    std::future<SqlAnswer> answer{};
  };
  std::deque<Held> held;  // a deque: the calls under way keep their element's address
  // One call after another, each once its backend holds its value (or the call was answered):
  // the copies a value is built with pass while no other is being built.
  const auto hold = [&](const std::string& login, int calls, int bytes,
                        std::function<SqlAnswer(remote::TKernelStub&)> call) {
    for (int i = 0; i < calls; ++i) {
      Held& h = held.emplace_back(Held{LogInClient(login), bytes});
      const int64_t idle = PrivateBytes(h.client.pid);
      h.answer = std::async(std::launch::async, [&h, call] { return call(*h.client.kernel); });
      EXPECT_TRUE(Eventually([&] {
        return PrivateBytes(h.client.pid) >= idle + h.bytes ||
               h.answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      }));
    }
  };
  const auto holding_a_value = [](remote::TKernelStub& kernel) { return Execute(kernel, HoldingAValue(kValue)); };
  // Until each backend, each user's and all of them are within their bounds (a call cancelled
  // frees what it held at once; the others keep it until their statements' time is up).
  std::map<std::string, int64_t> by_login;
  int64_t all = 0;
  const auto within = [&] {
    by_login.clear();
    all = 0;
    bool each = true;
    for (Held& h : held) {
      const int64_t bytes = PrivateBytes(h.client.pid);
      h.peak = std::max(h.peak, bytes);
      each = each && bytes <= kSession * kMiB;
      by_login[h.client.login] += bytes;
      all += bytes;
    }
    for (const auto& [login, bytes] : by_login) each = each && bytes <= kContact * kMiB;
    return each && all <= kAll * kMiB;
  };
  // Until `count` calls have been answered: what they hold takes a moment to build.
  const auto answered = [&](int count) {
    return [&, count] {
      int done = 0;
      for (Held& h : held) done += h.answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      within();
      return done >= count;
    };
  };
  // Asked often: each asking samples the backends' peaks.
  constexpr std::chrono::milliseconds kStep(20);
  constexpr int kBigRow = 20000000;
  hold("big", 1, kBigRow, [](remote::TKernelStub& kernel) { return SqlTable(kernel, Holding(kBigRow, "big")); });
  EXPECT_TRUE(Eventually(answered(1), kStep));
  hold("held1", 3, kValue, holding_a_value);
  EXPECT_TRUE(Eventually(answered(2), kStep));
  for (int i = 2; i <= 7; ++i) hold("held" + std::to_string(i), 1, kValue, holding_a_value);
  EXPECT_TRUE(Eventually(answered(4), kStep));
  EXPECT_TRUE(Eventually(within, kStep)) << "held1 " << by_login["held1"] << ", all " << all;
  OthersAreAnswered("held calls");

  std::map<std::string, int> cancelled;  // by the bound's text
  int stayed = 0;
  for (Held& h : held) {
    const SqlAnswer a = h.answer.get();
    std::printf("%s backend %d: up to %lld KiB: %s\n", h.client.login.c_str(), h.client.pid,
                static_cast<long long>(h.peak >> 10), a.message.substr(0, 140).c_str());
    EXPECT_LE(h.peak, kSession * kMiB + 3 * h.bytes);
    EXPECT_NE(a.status, 0);
    if (!Has(a.message, "ORA-04036: PGA memory used by the instance exceeds PGA_AGGREGATE_LIMIT: ")) {
      EXPECT_TRUE(Has(a.message, "the statement ran longer than the")) << a.message;
      ++stayed;
      continue;
    }
    EXPECT_TRUE(Has(a.message, "; its statement was cancelled")) << a.message;
    for (const char* bound : {"the session's backend held ", "the sessions of its user held ",
                              "the clients' sessions held "}) {
      if (Has(a.message, bound)) ++cancelled[h.client.login.substr(0, 4) + ": " + bound];
    }
    // Cancelled, not ended: the client goes on on the same backend.
    EXPECT_EQ(Backend(h.client), h.client.pid);
  }
  EXPECT_EQ(cancelled["big: the session's backend held "], 1);
  EXPECT_GE(cancelled["held: the sessions of its user held "], 1);
  EXPECT_GE(cancelled["held: the clients' sessions held "], 1);
  // Calls within every bound hold on: all clients' bound has room for five, fewer when the
  // copies of a value being built had a call cancelled that would have stayed.
  EXPECT_GE(stayed, 2);
}

// One session's statements past a backend's bound: a hash grown with a raised work_mem; a
// block holding several large values (made at run time: a constant the planner folds would
// stay in the block's kept plans, which the watch ends with the backend once it is idle); a
// parallel query whose workers sort their shares, each worker and the session's own backend
// within the bound, together past it. Each is cancelled and says why; the backend frees what
// it took and stays the session's.
TEST_F(BackendWatchTest, StatementsPastABackendsBoundAreCancelled) {
  constexpr int64_t kSession = 40;  // MiB
  WriteClientSettings(DwordSetting("MaxBackendMB", kSession) + DwordSetting("ClientStatementSeconds", 60));
  AddContact(3921, "grower");
  AddContact(3924, "other");
  Run("create table watch_rows as select g as id from generate_series(1, 600000) g");
  Run("analyze watch_rows");
  StartServer();
  LoggedIn c = LogInClient("grower");
  // Each in one call with the settings it raises (a call's end sets the memory settings back).
  const auto block = [&](const std::string& settings, const std::string& statement) {
    return [&c, text = "begin " + settings + " perform " + statement + "; end;"] { return Execute(*c.kernel, text); };
  };
  const std::string work_mem = "perform set_config('work_mem', '1GB', false);";
  struct Statement {
    const char* what;
    std::function<SqlAnswer()> run;
    bool alone_within;  // the session's own backend stays within the bound
  };
  const std::vector<Statement> statements = {
      {"a hash of 3 million groups",
       // Pauses on the way, as the parallel query's, so that a look comes while it grows
       // however slowly the machine runs.
       block(work_mem, "count(*) from (select g, count(*) from generate_series(1, 3000000) g"
                       " where g % 300000 <> 0 or pg_sleep(0.5) is not null group by g) s"),
       false},
      {"a block holding three values of 20 MB",
       [&] {
         return Execute(*c.kernel,
                        "declare n integer := 20000000 + (random() * 0)::integer; a text := repeat('a', n);"
                        " b text := repeat('b', n); c text := repeat('c', n); begin perform pg_sleep(60); end;");
       },
       false},
      {"a parallel query's sorts",
       block(work_mem + " perform set_config('max_parallel_workers_per_gather', '2', false);"
                        " perform set_config('parallel_setup_cost', '0', false);"
                        " perform set_config('parallel_tuple_cost', '0', false);"
                        " perform set_config('min_parallel_table_scan_size', '0', false);"
                        " perform set_config('parallel_leader_participation', 'off', false);",
             "max(x) from (select id::text || 'abcdefghij' as x from watch_rows"
             " where id % 60000 <> 0 or pg_sleep(1) is not null order by 1 desc limit 1000000) y"),
       true}};
  for (const Statement& statement : statements) {
    SCOPED_TRACE(statement.what);
    std::future<SqlAnswer> answer = std::async(std::launch::async, statement.run);
    int64_t own = 0;
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      own = std::max(own, PrivateBytes(c.pid));
    }
    const SqlAnswer a = answer.get();
    std::printf("%s: the session's backend up to %lld KiB\n", statement.what, static_cast<long long>(own >> 10));
    EXPECT_NE(a.status, 0);
    EXPECT_TRUE(Has(a.message, "ORA-04036: PGA memory used by the instance exceeds PGA_AGGREGATE_LIMIT: the "
                               "session's backend held "))
        << a.message;
    EXPECT_TRUE(Has(a.message, "more than the 40 MB one session may hold; its statement was cancelled")) << a.message;
    if (statement.alone_within) {
      EXPECT_LE(own, kSession * kMiB);  // its workers counted with it
    }
    EXPECT_EQ(Backend(c), c.pid);
    EXPECT_LT(PrivateBytes(c.pid), kSession * kMiB);
    OthersAreAnswered(statement.what);
  }
}

// Cursors held past their transaction keep their rows in the backend while the session is
// idle: past the bound it loses its backend, its next call says why, and its keep-alive opens
// it anew on a new backend.
TEST_F(BackendWatchTest, AnIdleSessionHoldingCursorsLosesItsBackend) {
  WriteClientSettings(DwordSetting("MaxBackendMB", 40));
  AddContact(3921, "holder");
  AddContact(3924, "other");
  StartServer();
  LoggedIn c = LogInClient("holder");
  const SqlAnswer declared = Execute(*c.kernel,
                                  "begin for i in 1 .. 30 loop execute 'declare held_' || i || ' cursor with hold"
                                  " for select repeat(''x'', 1000) from generate_series(1, 2000)'; end loop; end;");
  ASSERT_EQ(declared.status, 0) << declared.message;
  c.kernel->Call<&IKernel::Commit>();  // the cursors keep their rows from here
  EXPECT_TRUE(Eventually([&] { return Gone(c.pid); }));
  const SqlAnswer next = SqlTable(*c.kernel, "select 'дальше' as name");
  EXPECT_EQ(next.status, -100);
  EXPECT_TRUE(Has(next.message, "ORA-04036: PGA memory used by the instance exceeds PGA_AGGREGATE_LIMIT: the "
                                "session's backend held "))
      << next.message;
  EXPECT_TRUE(Has(next.message, "; its session was ended, and its temporary tables, cursors and package state with "
                                "it; the next call opens a new one"))
      << next.message;
  KeepAlive(c);
  const int pid = Backend(c);
  EXPECT_NE(pid, c.pid);
  EXPECT_LT(PrivateBytes(pid), 40 * kMiB);
  bool logged = false;
  for (const std::string& line : Log()) {
    logged = logged || (Has(line, "Память : сессия Kernel") && Has(line, "сессия завершена"));
  }
  EXPECT_TRUE(logged);
  OthersAreAnswered("held cursors");
}

// A statement's temporary files past a session's disk bound: the statement is cancelled.
// Temporary tables stay on disk after their statement, and a rollback frees nothing of one
// committed earlier: a session past its bound loses its backend, and its next call says why;
// of one user's two sessions past their bound together, the larger one's.
TEST_F(BackendWatchTest, TemporaryDiskPastItsBounds) {
  WriteClientSettings(DwordSetting("MaxSessionTempMB", 16) + DwordSetting("ClientTempMB", 64) +
                      DwordSetting("ContactBackendPercent", 25));
  AddContact(3921, "temp");
  AddContact(3924, "other");
  StartServer();
  const auto table = [](int megabytes) {
    return "create temp table big_rows as select repeat('x', 1000) as v from generate_series(1, " +
           std::to_string(megabytes * 900) + ")";
  };
  // The table is past the bound once made: the watch may end its backend before the commit,
  // which then says why, or after it, and the next call says why.
  const auto ended = [&](LoggedIn& c, const SqlAnswer& committed, const std::string& held) {
    EXPECT_TRUE(Eventually([&] { return Gone(c.pid); }));
    const bool commit_heard = committed.status != 0;
    const SqlAnswer why = commit_heard ? committed : SqlTable(*c.kernel, "select 'дальше' as name");
    EXPECT_EQ(why.status, commit_heard ? -201 : -100);
    EXPECT_TRUE(Has(why.message, "ORA-01652: unable to extend temp segment: " + held)) << why.message;
    EXPECT_TRUE(Has(why.message, "; its session was ended")) << why.message;
    KeepAlive(c);
    const SqlAnswer gone = SqlTable(*c.kernel, "select count(*)::text as name from big_rows");
    EXPECT_EQ(gone.status, -100);  // the table went with the backend
    EXPECT_TRUE(Has(gone.message, "big_rows")) << gone.message;
    EXPECT_NE(Backend(c), c.pid);
  };

  // A statement's temporary files past the bound: cancelled, and its files go with it.
  LoggedIn one = LogInClient("temp");
  const SqlAnswer sorted = Execute(*one.kernel,
                                "begin perform set_config('work_mem', '64kB', false); perform count(*) from"
                                " (select g from generate_series(1, 3000000) g order by g desc) s; end;");
  EXPECT_NE(sorted.status, 0);
  EXPECT_TRUE(Has(sorted.message, "ORA-01652: unable to extend temp segment: the session's temporary tables and files"
                                  " held "))
      << sorted.message;
  EXPECT_TRUE(Has(sorted.message, " MB on disk, more than the 16 MB one session may hold; its statement was cancelled"))
      << sorted.message;
  EXPECT_EQ(Backend(one), one.pid);
  OthersAreAnswered("one statement's temporary files");

  ASSERT_EQ(Execute(*one.kernel, table(24)).status, 0);
  ended(one, Execute(*one.kernel, "commit"), "the session's temporary tables and files held ");
  OthersAreAnswered("one session's temporary tables");

  LoggedIn smaller = LogInClient("temp"), larger = LogInClient("temp");
  ASSERT_EQ(Execute(*smaller.kernel, table(7)).status, 0);
  smaller.kernel->Call<&IKernel::Commit>();
  ASSERT_EQ(Execute(*larger.kernel, table(11)).status, 0);
  ended(larger, Execute(*larger.kernel, "commit"), "the sessions of its user held ");
  EXPECT_EQ(SqlTable(*smaller.kernel, "select count(*)::text as name from big_rows").status, 1);
  EXPECT_EQ(Backend(smaller), smaller.pid);
  OthersAreAnswered("one user's temporary tables");
}

// One statement that would take more than a backend's address space may (scripts/db's bound:
// the cluster's shared memory, its mappings and MaxBackendMB) fails in itself: its session and
// everyone else's go on, and nothing restarts.
TEST_F(BackendWatchTest, AnAllocationPastTheClustersBoundFailsAlone) {
  AddContact(3921, "greedy");
  AddContact(3924, "other");
  StartServer();
  LoggedIn c = LogInClient("greedy"), other = LogInClient("other");
  const SqlAnswer a = SqlTable(*c.kernel, "select length(repeat('x', 900000000))::text as name");
  EXPECT_EQ(a.status, -100);
  EXPECT_TRUE(Has(a.message, "out of memory")) << a.message;
  EXPECT_EQ(Backend(c), c.pid);
  EXPECT_EQ(Backend(other), other.pid);
  OthersAreAnswered("an allocation past the bound");
}

}  // namespace
}  // namespace talvex::testing

