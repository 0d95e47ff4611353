// talvex-server's memory as a process, under calls that hold large rows (ResultMemoryBytes, its
// per-contact share ContactMemoryPercent, the database connections' buffers): one user's held
// calls take no more than the user's share and refuse no other user, report jobs take their
// users' shares, the administrator logs in meanwhile, the server's memory stays within the
// budget and a margin and comes back once the calls end; a call whose client's connection
// closes ends its statement.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/orb/testing/raw_giop.h"
#include "server/immediate_reports/tests/report_routines.h"
#include "server/provider/tests/provider_request.h"
#include "server/tests/access_report_fixture.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using immediate_reports::testing::Criteria;
using remote::IKernel;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kBound = 64 * kMiB;    // MaxResultBytes
constexpr int64_t kBudget = 256 * kMiB;  // ResultMemoryBytes; a contact's share is a quarter
// What the server may hold past its budget: its own working memory, what a call makes of the
// rows it read (its reply), and the allocator's slack.
constexpr int64_t kMargin = 256 * kMiB;

// A first row of `bytes` bytes, then a second, then a third after `seconds` seconds: the call
// holds its first rows meanwhile.
std::string Holding(int bytes, int seconds) {
  return "select case when g = 1 then repeat('x', " + std::to_string(bytes) +
         ") else 'y' end as name from generate_series(1, 3) g where g < 3 or pg_sleep(" +
         std::to_string(seconds) + ")::text = ''";
}

struct Answer {
  int32_t status = 0;
  std::string message;
  int32_t rows = 0;
};

Answer SqlTable(remote::TKernelStub& kernel, const std::string& sql) {
  Answer a;
  Variant list, names;
  kernel.Call<&IKernel::GetSqlTable>(sql, list, names, a.message, a.status);
  if (!list.IsEmpty()) a.rows = provider::testing::Table(list, true).Count();
  return a;
}

class CallMemoryTest : public ServerClientTest {
 protected:
  void Start(int share_percent, const std::string& extra = "") {
    WriteClientSettings(DwordSetting("MaxResultBytes", kBound) + DwordSetting("ResultMemoryBytes", kBudget) +
                        DwordSetting("ContactMemoryPercent", share_percent) + extra);
    StartServer();
  }

  std::unique_ptr<remote::TKernelStub> Client(const std::string& login, const std::string& password = "secret") {
    kernel::testing::Registration registration;
    auto kernel = LogIn(login, password, &registration);
    EXPECT_EQ(registration.result, 0) << login;
    return kernel;
  }

  // Backends of the server's role running a statement that holds `marker` in its text.
  int Active(const std::string& marker) {
    // This suite's database alone: other suites run statements of the same text meanwhile.
    return std::stoi(database_.RunAsSuperuser("select count(*) from pg_stat_activity where state = 'active'"
                                              " and datname = current_database()"
                                              " and query like '%" + marker + "%' and pid <> pg_backend_pid()"));
  }

  // What the server holds now, once its allocator has handed back what the calls freed: the
  // server's tick does so a few seconds after the last call.
  int64_t SettledResidentBytes(int64_t target) {
    int64_t now = ResidentBytes();
    for (int i = 0; i < 600 && now > target; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      now = ResidentBytes();
    }
    return now;
  }
};

TEST_F(CallMemoryTest, HeldCallsAndReportJobsStayWithinTheBudgetWhileTheAdministratorLogsIn) {
  constexpr int32_t kHeldReport = 47400, kRefusedReport = 47500;
  const auto run = [this](const std::string& sql) { return Run(sql); };
  InstallAccessReportKinds(run);
  // Each user's job holds its first row: the second one's first row needs more than its share.
  InstallAccessReport(run, kHeldReport, kHeldReport + 90, PackedReportTemplate(),
                      {{"Report", Holding(20000000, 12)}});
  InstallAccessReport(run, kRefusedReport, kRefusedReport + 90, PackedReportTemplate(),
                      {{"Report", Holding(40000000, 12)}});
  AddContact(3911, "first");
  AddContact(3912, "second");
  AddContact(3913, "third");
  Start(25);
  const int64_t idle = ResidentBytes();
  ResetPeak();

  std::vector<std::unique_ptr<remote::TKernelStub>> first;
  for (int i = 0; i < 10; ++i) first.push_back(Client("first"));
  auto second = Client("second"), third = Client("third");
  // The first call starts alone, so that it makes its reply before the others make theirs.
  std::vector<std::future<Answer>> calls;
  for (auto& kernel : first) {
    calls.push_back(std::async(std::launch::async, [&kernel] { return SqlTable(*kernel, Holding(10000000, 12)); }));
    for (int i = 0; i < 600 && calls.size() == 1 && Active("pg_sleep(12)") == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (calls.size() == 1) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::string emsg;
  int32_t rc = 1;
  second->Call<&IKernel::StartRepBySqlAccess>(kHeldReport, Criteria({{7, "A", "", "", "", "", ""}}), emsg, rc);
  ASSERT_EQ(rc, 0) << emsg;
  third->Call<&IKernel::StartRepBySqlAccess>(kRefusedReport, Criteria({{7, "A", "", "", "", "", ""}}), emsg, rc);
  ASSERT_EQ(rc, 0) << emsg;

  // Every call of the first user is either refused or holding its rows, and one job holds its.
  const auto settled = [&] {
    int done = 0;
    for (auto& call : calls) done += call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return done + Active("pg_sleep(12)") >= 11;
  };
  // Asked once a look: a held call whose statement has just ended and whose reply is still on
  // its way counts neither as done nor as active, so a second look may come short.
  bool seen = false;
  for (int i = 0; i < 600 && !(seen = settled()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(seen);

  // Meanwhile the administrator logs in and reads: another user's calls refuse nobody else.
  auto admin = Client("admin", kernel::testing::kAdminPassword);
  EXPECT_EQ(SqlTable(*admin, "select 'все на месте' as name").rows, 1);

  int held = 0, refused = 0;
  for (auto& call : calls) {
    const Answer a = call.get();
    if (a.rows == 3) {
      ++held;
    } else {
      ++refused;
      EXPECT_NE(a.message.find("ORA-04030: the memory one user's calls may hold at once"), std::string::npos)
          << a.status << " " << a.message;
    }
  }
  // Each holds 10 MB of the user's 64 MiB, twice that while it reads and four times while its
  // reply is made: a few at most at once.
  EXPECT_GE(held, 1);
  EXPECT_GE(refused, 4);
  // The report jobs read within their users' shares: the second user's first row passes it.
  const std::string state = "select string_agg(sql_state, ' | ') from t_report where doc_rep_id = ";
  for (int i = 0; i < 600 && Run(state + std::to_string(kRefusedReport)).find("Таблица не заполнена") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(Run(state + std::to_string(kRefusedReport)).find("ORA-04030: the memory one user's calls may hold at once"),
            std::string::npos);
  for (int i = 0; i < 600 && Active("pg_sleep(12)") > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));

  EXPECT_LT(PeakResidentBytes() - idle, kBudget + kMargin);
  EXPECT_LT(SettledResidentBytes(idle + kMargin) - idle, kMargin);
  EXPECT_TRUE(Running());
}

TEST_F(CallMemoryTest, ARowJustUnderTheBoundLeavesNothingHeldOnceItsCallEnds) {
  Start(100);
  // Two columns of 32 MB: the row's message, its single-row result and its row set hold 64 MB
  // each while it is read.
  const std::string row = "select repeat('a', 32000000) as a, repeat('b', 32000000) as b";
  const int64_t idle = ResidentBytes();
  std::vector<std::unique_ptr<remote::TKernelStub>> logins;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    logins.push_back(Client("admin", kernel::testing::kAdminPassword));
    Variant rows, out1;
    int32_t status = 0;
    logins.back()->Call<&IKernel::Provider_Generic>(provider::testing::Request("SELECTAR", row), rows, Variant(),
                                                    out1, -1, status);
    EXPECT_EQ(status, 1);
    // The logins stay on; what their sessions' connections read went back with the call.
    EXPECT_LT(SettledResidentBytes(idle + kMargin) - idle, kMargin);
  }
}

TEST_F(CallMemoryTest, AStatementWhoseClientsConnectionClosesEndsAtOnce) {
  Start(25);
  auto kernel = Client("admin", kernel::testing::kAdminPassword);
  const orb::testing::ObjectAddress address = orb::testing::AddressOf(kernel->object());
  {
    orb::testing::RawConnection connection(address.host, address.port);
    orb::testing::GiopRequest request(1, address.key, "GetSqlTable");
    request.body().WString(u"select pg_sleep(600) as name");
    connection.Send(request.Message());
    for (int i = 0; i < 600 && Active("pg_sleep(600)") == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Active("pg_sleep(600)"), 1);
  }  // the client's connection closes
  for (int i = 0; i < 600 && Active("pg_sleep(600)") > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Active("pg_sleep(600)"), 0);
  // The client's other calls go on: its registration stays.
  EXPECT_EQ(SqlTable(*kernel, "select 1 as name").rows, 1);
}

}  // namespace
}  // namespace talvex::testing
