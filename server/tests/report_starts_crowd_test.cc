// talvex-server against a crowd starting report jobs: 200 clients of 4 contacts, each starting
// 20 jobs, with MaxContactSessions raised just enough for each contact's main sessions and the
// Starts that run at once. Each client keeps its "Reports" session between its Starts; kept and
// idle once its client is done, it gives way when its contact is at the cap, so that no Start
// is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/immediate_reports/tests/report_routines.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using immediate_reports::testing::Criteria;
using remote::IKernel;

constexpr int kContacts = 4, kClients = 200, kStarts = 20;
// Starts run by this many threads at once, each over its share of the clients in turn.
constexpr int kThreads = 8;
// Each contact's main sessions, and the "Reports" sessions of the Starts that run at once.
constexpr int kCap = kClients / kContacts + kThreads;

class ReportStartsCrowdTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings(DwordSetting("MaxContactSessions", kCap));
    for (int c = 1; c < kContacts; ++c) AddContact(3910 + c, "crowd" + std::to_string(c));
    StartServer();
  }
};

TEST_F(ReportStartsCrowdTest, NoStartIsRefusedForAnotherClientsIdleReportsSession) {
  std::vector<std::unique_ptr<remote::TKernelStub>> kernels(kClients);
  std::atomic<int> logged_in{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kClients; i += kThreads) {
        const int contact = i % kContacts;
        kernel::testing::Registration login;
        kernels[i] = contact == 0 ? LogIn("admin", kernel::testing::kAdminPassword, &login)
                                  : LogIn("crowd" + std::to_string(contact), "secret", &login);
        if (login.result == 0) ++logged_in;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(logged_in, kClients);

  // Each thread starts its clients' jobs, one client after another: a client's "Reports" stays
  // kept, idle, once its Starts are done, and the contact's next clients need room.
  std::vector<std::map<int32_t, int>> answers(kThreads);
  threads.clear();
  const Variant criteria = Criteria({{7, "A", "", "", "", "", ""}});
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kClients; i += kThreads) {
        for (int start = 0; start < kStarts; ++start) {
          std::string emsg;
          int32_t rc = 1;
          kernels[i]->Call<&IKernel::StartRepByHTML>(5, criteria, emsg, rc);
          ++answers[t][rc];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::map<int32_t, int> all;
  for (const auto& answer : answers) {
    for (const auto& [rc, count] : answer) all[rc] += count;
  }
  EXPECT_EQ(all, (std::map<int32_t, int>{{0, kClients * kStarts}}));
  EXPECT_EQ(Run("select count(*) from report_jobs"), std::to_string(kClients * kStarts));
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.find("не открыта"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace talvex::testing
