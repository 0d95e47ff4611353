// talvex-server's held calls against the memory of their database backends: calls of several
// users whose first row is larger than the bound a call may read, or than the user's share of
// the calls' memory, are refused and their statements cancelled; calls that hold a large row
// past ClientStatementSeconds, or whose client's connection closes, are cancelled. A backend
// that sent (or was sending) such a row holds several copies of it while its statement runs:
// once each call has ended, its backend is idle and its private memory back within a margin
// of what it held idle before. A statement that catches every cancel has its backend ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/orb/testing/raw_giop.h"
#include "platform/text/utf.h"
#include "server/provider/tests/provider_request.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using remote::IKernel;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kBound = 16 * kMiB;    // MaxResultBytes
constexpr int64_t kBudget = 256 * kMiB;  // ResultMemoryBytes; a contact's share is a quarter
constexpr int kStatementSeconds = 15;    // ClientStatementSeconds
// What a backend may keep past its idle size once its statement has ended: its caches (plans,
// the catalog rows it read) and the allocator's free pieces. A row it sent was 12 or 24 MB.
constexpr int64_t kMargin = 8 * kMiB;

// A first row of `bytes` bytes, then a second, then a third after an hour: the statement runs
// on with its first row sent (or being sent). `tag` tells the calls' statements apart.
std::string Holding(int bytes, const std::string& tag) {
  return "select case when g = 1 then repeat('x', " + std::to_string(bytes) + ") else '" + tag +
         "' end as name from generate_series(1, 3) g where g < 3 or pg_sleep(3600)::text = ''";
}

struct Answer {
  int32_t status = 0;
  std::string message;
  Variant rows;
};

Answer SqlTable(remote::TKernelStub& kernel, const std::string& sql) {
  Answer a;
  Variant names;
  kernel.Call<&IKernel::GetSqlTable>(sql, a.rows, names, a.message, a.status);
  return a;
}

class BackendMemoryTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings(DwordSetting("MaxResultBytes", kBound) + DwordSetting("ResultMemoryBytes", kBudget) +
                        DwordSetting("ContactMemoryPercent", 25) +
                        DwordSetting("ClientStatementSeconds", kStatementSeconds));
    StartServer();
  }

  // A login of `login` (password "secret") and the process id of its session's backend.
  struct Client {
    std::unique_ptr<remote::TKernelStub> kernel;
    int pid = 0;
  };
  Client LogInClient(const std::string& login) {
    kernel::testing::Registration registration;
    Client c{LogIn(login, "secret", &registration), 0};
    EXPECT_EQ(registration.result, 0) << login;
    const Answer a = SqlTable(*c.kernel, "select pg_backend_pid()::text as name");
    EXPECT_EQ(a.status, 1) << a.message;  // its rows
    c.pid = std::stoi(provider::testing::Table(a.rows, true).GetValue(0, 0).ToString());
    return c;
  }

  // A backend's private memory (RssAnon: its heap and anonymous mappings, not the shared
  // buffers).
  static int64_t PrivateBytes(int pid) { return StatusOf(pid, "RssAnon:"); }
  // Whether a backend of the suite's database waits for its client's next statement, in the
  // client's transaction or none.
  bool Idle(int pid) {
    return database_.RunAsSuperuser("select count(*) from pg_stat_activity where pid = " + std::to_string(pid) +
                                    " and state in ('idle', 'idle in transaction')") == "1";
  }
  // Backends running a statement that holds `tag`.
  int Running(const std::string& tag) {
    return std::stoi(database_.RunAsSuperuser("select count(*) from pg_stat_activity where state = 'active'"
                                              " and datname = current_database()"
                                              " and query like '%" + tag + "%' and pid <> pg_backend_pid()"));
  }
};

TEST_F(BackendMemoryTest, RefusedAndCancelledHeldCallsLeaveTheirBackendsIdleAndSmall) {
  AddContact(3921, "bound");
  AddContact(3922, "share");
  AddContact(3923, "gone");
  struct Held {
    Client client;
    std::string sql;
    int64_t idle = 0;
    int64_t peak = 0;
    std::future<Answer> answer{};
  };
  std::vector<Held> held;
  // Rows past the bound of one call's result: refused, whatever the share.
  for (int i = 0; i < 4; ++i) held.push_back(Held{LogInClient("bound"), Holding(24000000, "held_b" + std::to_string(i))});
  // Rows within it, four at once, twice a row's size each while it is read: within the share
  // one or two hold theirs until the statement's time is up, the others are refused.
  for (int i = 0; i < 4; ++i) held.push_back(Held{LogInClient("share"), Holding(12000000, "held_s" + std::to_string(i))});
  Client gone = LogInClient("gone");
  for (Held& h : held) h.idle = PrivateBytes(h.client.pid);
  const int64_t gone_idle = PrivateBytes(gone.pid);

  for (Held& h : held) {
    h.answer = std::async(std::launch::async, [&h] { return SqlTable(*h.client.kernel, h.sql); });
  }
  // A client whose connection closes while its statement holds its row.
  int64_t gone_peak = 0;
  {
    const orb::testing::ObjectAddress address = orb::testing::AddressOf(gone.kernel->object());
    orb::testing::RawConnection connection(address.host, address.port);
    orb::testing::GiopRequest request(1, address.key, "GetSqlTable");
    request.body().WString(text::Utf8ToUtf16(Holding(12000000, "held_g0")));
    connection.Send(request.Message());
    // Until the backend has built its row (a bound only against a hang).
    for (int i = 0; i < 1200 && (Running("held_g0") == 0 || PrivateBytes(gone.pid) < gone_idle + 12000000); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    gone_peak = PrivateBytes(gone.pid);
    EXPECT_GE(gone_peak, gone_idle + 12000000);
  }  // the client's connection closes

  // Each call ends: refused, or cancelled by its statement's time (a bound only against a hang:
  // a statement nobody cancels sleeps for an hour).
  const auto ended = [&] {
    for (Held& h : held) {
      h.peak = std::max(h.peak, PrivateBytes(h.client.pid));
      if (h.answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    }
    return Running("held_g0") == 0;
  };
  for (int i = 0; i < 6000 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(ended());

  std::map<std::string, int> endings;
  for (Held& h : held) {
    const Answer a = h.answer.get();
    EXPECT_EQ(a.status, -100) << h.sql;
    EXPECT_TRUE(a.rows.IsEmpty());
    const bool bound = a.message.find("ORA-04030: the query's result is larger than the " +
                                      std::to_string(kBound) + " bytes") != std::string::npos;
    const bool share = a.message.find("ORA-04030: the memory one user's calls may hold at once") != std::string::npos;
    const bool time = a.message.find("ORA-01013: user requested cancel of current operation: the statement ran longer "
                                     "than the " + std::to_string(kStatementSeconds) + " s") != std::string::npos;
    ++endings[bound ? "bound" : share ? "share" : time ? "time" : a.message];
  }
  EXPECT_EQ(endings["bound"], 4);
  EXPECT_GE(endings["share"], 1);
  EXPECT_GE(endings["time"], 1);
  EXPECT_EQ(endings["bound"] + endings["share"] + endings["time"], 8);

  // Every backend is idle again, and its private memory back near what it held before.
  held.push_back(Held{std::move(gone), "", gone_idle, gone_peak});
  for (Held& h : held) {
    SCOPED_TRACE(h.sql);
    for (int i = 0; i < 600 && !Idle(h.client.pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Idle(h.client.pid));
    const int64_t after = PrivateBytes(h.client.pid);
    std::printf("backend %d: idle %lld KiB, while held up to %lld KiB, after %lld KiB\n", h.client.pid,
                static_cast<long long>(h.idle >> 10), static_cast<long long>(h.peak >> 10),
                static_cast<long long>(after >> 10));
    EXPECT_LT(after - h.idle, kMargin);
  }
  // The clients go on.
  EXPECT_EQ(SqlTable(*held.front().client.kernel, "select 'дальше' as name").status, 1);
}

// Client SQL may catch the cancel the statement's time bound sends (two blocks deep, so that a
// cancel landing between two turns of the inner loop is caught too): the server then ends the
// statement's backend through its guard, the call fails saying so, and the client's session is
// made anew at its next call.
TEST_F(BackendMemoryTest, AStatementThatCatchesEveryCancelHasItsBackendEnded) {
  AddContact(3924, "stubborn");
  Client c = LogInClient("stubborn");
  const int64_t idle = PrivateBytes(c.pid);
  Variant out, out1;
  int32_t status = -1;
  c.kernel->Call<&IKernel::Provider_Generic>(
      provider::testing::Request("EXECUTE",
                                 "create function pg_temp.stubborn() returns text language plpgsql as $$"
                                 " begin loop begin loop begin perform pg_sleep(600); exception when query_canceled"
                                 " then null; end; end loop; exception when query_canceled then null; end;"
                                 " end loop; end $$"),
      out, Variant(), out1, -1, status);
  ASSERT_GE(status, 0);
  const std::size_t log_from = Log().size();
  const Answer a = SqlTable(*c.kernel, "select repeat('x', 12000000) as name union all select pg_temp.stubborn()");
  EXPECT_EQ(a.status, -100);
  EXPECT_NE(a.message.find("ORA-01013: user requested cancel of current operation: the statement ran longer than the " +
                           std::to_string(kStatementSeconds) + " s"),
            std::string::npos)
      << a.message;
  EXPECT_NE(a.message.find("its session was ended"), std::string::npos) << a.message;
  // The backend has gone, and what it held with it.
  for (int i = 0; i < 600 && Idle(c.pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(database_.RunAsSuperuser("select count(*) from pg_stat_activity where pid = " + std::to_string(c.pid)),
            "0");
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin() + static_cast<std::ptrdiff_t>(log_from), log.end(),
                       "!|OSCM : сессия " + std::to_string(c.pid) + " продолжала запрос после его отмены и завершена"),
            1);
  // The client goes on, on a backend of its own again.
  int32_t state = -1;
  EXPECT_EQ(c.kernel->Call<&IKernel::UserNotification>(state), 0);
  const Answer next = SqlTable(*c.kernel, "select pg_backend_pid()::text as name");
  ASSERT_EQ(next.status, 1) << next.message;
  const int pid = std::stoi(provider::testing::Table(next.rows, true).GetValue(0, 0).ToString());
  EXPECT_NE(pid, c.pid);
  EXPECT_LT(PrivateBytes(pid) - idle, kMargin);
}

}  // namespace
}  // namespace talvex::testing
