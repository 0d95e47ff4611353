// talvex-server against queries whose results would take its memory: a 1.5 GiB result through
// the generic provider's SELECTAR, GetSqlTable and the SQL report is refused as it passes
// MaxResultBytes, each call with its operation's failure, while the server's peak memory grows
// by less than twice the bound; four such calls at once stay under ResultMemoryBytes and the
// server answers after; a result of 48 rows of 1 MiB within the bound is answered whole.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/provider/tests/provider_request.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using remote::IKernel;

constexpr int64_t kMiB = int64_t{1} << 20;
// Small enough to keep the suite cheap, large enough for the 48 MiB result to pass.
constexpr int64_t kBound = 64 * kMiB;
constexpr int64_t kBudget = 320 * kMiB;
const std::string kHugeQuery =
    "select repeat('x', 1048576) as name, g as cnt from generate_series(1, 1536) g";  // 1.5 GiB
const std::string kLargeQuery =
    "select repeat('x', 1048576) as name, g as cnt from generate_series(1, 48) g";  // 48 MiB

// What a road answered: its status and the message the client sees (empty where it has none).
struct Answer {
  int32_t status = 0;
  std::string message;
  Variant rows;
};

enum class Road { kSelectArray, kSqlTable, kSqlReport };

Answer Call(remote::TKernelStub& kernel, Road road, const std::string& sql) {
  Answer a;
  switch (road) {
    case Road::kSelectArray: {
      Variant out1;
      kernel.Call<&IKernel::Provider_Generic>(provider::testing::Request("SELECTAR", sql), a.rows, Variant(), out1, -1,
                                               a.status);
      break;
    }
    case Road::kSqlTable: {
      Variant names;
      kernel.Call<&IKernel::GetSqlTable>(sql, a.rows, names, a.message, a.status);
      break;
    }
    case Road::kSqlReport: {
      Variant names;
      kernel.Call<&IKernel::GetRepBySql>(sql, a.rows, names, Variant(), a.message, 0, a.status);
      break;
    }
  }
  return a;
}

class ResultBoundTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    // Half the budget for the one user: a reply of a result near the bound holds the rows and
    // the table made of them (then the table and its image) at once.
    WriteClientSettings(DwordSetting("MaxResultBytes", kBound) + DwordSetting("ResultMemoryBytes", kBudget) +
                        DwordSetting("ContactMemoryPercent", 50));
    StartServer();
  }

  std::unique_ptr<remote::TKernelStub> Client() {
    kernel::testing::Registration login;
    auto kernel = LogIn("admin", kernel::testing::kAdminPassword, &login);
    EXPECT_EQ(login.result, 0);
    return kernel;
  }

  // Each road's refusal: its failure status and, where it has a message, ORA-04030 naming the
  // bound of one result, or (`any_bound`: calls at once) whichever bound the call met.
  static void ExpectRefused(Road road, const Answer& a, bool any_bound = false) {
    EXPECT_TRUE(a.rows.IsEmpty());
    switch (road) {
      case Road::kSelectArray:
        EXPECT_EQ(a.status, -201);  // a failure of running or reading the query: no message
        return;
      case Road::kSqlTable:
      case Road::kSqlReport:
        EXPECT_EQ(a.status, -100);
        EXPECT_NE(a.message.find("ORA-04030"), std::string::npos) << a.message;
        if (!any_bound) {
          EXPECT_NE(a.message.find(std::to_string(kBound) + " bytes"), std::string::npos) << a.message;
        }
        return;
    }
  }
};

TEST_F(ResultBoundTest, AHugeResultIsRefusedOnEachRoadWithinTwiceTheBound) {
  auto kernel = Client();
  for (Road road : {Road::kSelectArray, Road::kSqlTable, Road::kSqlReport}) {
    SCOPED_TRACE(static_cast<int>(road));
    const int64_t resident = ResidentBytes();
    ResetPeak();
    ExpectRefused(road, Call(*kernel, road, kHugeQuery));
    EXPECT_LT(PeakResidentBytes() - resident, 2 * kBound);
  }
  EXPECT_TRUE(Running());
}

TEST_F(ResultBoundTest, FourHugeResultsAtOnceStayUnderTheBudgetAndTheServerGoesOn) {
  std::vector<std::unique_ptr<remote::TKernelStub>> kernels;
  for (int i = 0; i < 4; ++i) kernels.push_back(Client());
  const Road roads[] = {Road::kSelectArray, Road::kSqlTable, Road::kSqlReport, Road::kSelectArray};
  const int64_t resident = ResidentBytes();
  ResetPeak();
  std::vector<std::future<Answer>> calls;
  for (int i = 0; i < 4; ++i) {
    calls.push_back(std::async(std::launch::async, [&, i] { return Call(*kernels[i], roads[i], kHugeQuery); }));
  }
  // One user's four calls: past the result's bound, or the user's share of the budget first.
  for (int i = 0; i < 4; ++i) ExpectRefused(roads[i], calls[i].get(), true);
  EXPECT_LT(PeakResidentBytes() - resident, kBudget);
  int32_t state = -1;
  EXPECT_EQ(kernels[0]->Call<&IKernel::UserNotification>(state), 0);
  EXPECT_TRUE(Running());
}

TEST_F(ResultBoundTest, AResultWithinTheBoundIsAnsweredWhole) {
  auto kernel = Client();
  const Answer a = Call(*kernel, Road::kSelectArray, kLargeQuery);
  ASSERT_EQ(a.status, 48);
  const core::TAnyArray table = provider::testing::Table(a.rows, true);
  ASSERT_EQ(table.Count(), 48);
  EXPECT_EQ(table.GetValue(47, 0).ToString(), std::string(1048576, 'x'));
  EXPECT_EQ(table.GetValue(47, 1).ToInt32(), 48);
}

}  // namespace
}  // namespace talvex::testing
