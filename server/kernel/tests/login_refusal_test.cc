// A database that refuses new backends, over IIOP against the test server: a login that needs
// a new backend fails at once with its status and log line and leaves nothing behind, clients
// already in go on, and logins work again once the database lets backends in.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/test_database.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::LogIn;

class LoginRefusalTest : public testing::LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    database_ = Run("select current_database()");
  }
  // Lets backends in again whatever the test did: the other suites share the database.
  void TearDown() override {
    AllowConnections(true);
    for (auto& kernel : kept_) kernel->Call<&IKernel::DisconnectUser>();
    LoggedInTest::TearDown();
  }

  // A database stops taking backends for superusers too (connection limits spare them, and
  // the server logs on as one here). Backends already connected stay.
  void AllowConnections(bool allow) {
    talvex::testing::TestDatabase::RunOnCluster("alter database \"" + database_ + "\" allow_connections " +
                                                (allow ? "true" : "false"));
  }

  // The user numbers of the registry's active entries.
  std::set<std::string> ActiveUsers() {
    Variant list, memory;
    int32_t result = -5;
    kernel_->Call<&IKernel::GetUsrList>(list, memory, result);
    EXPECT_EQ(result, 0);
    std::set<std::string> numbers;
    for (const std::string& row : testing::TableRows(list)) numbers.insert(row.substr(0, row.find('|')));
    return numbers;
  }

  int32_t KeepAlive(remote::TKernelStub& kernel) {
    int32_t result = 5;
    kernel.Call<&IKernel::UserNotification>(result);
    return result;
  }

  std::string database_;
  std::vector<std::unique_ptr<remote::TKernelStub>> kept_;  // logged in during the test
};

TEST_F(LoginRefusalTest, ALoginTheDatabaseRefusesFailsAtOnceAndLeavesNothingBehind) {
  AllowConnections(false);
  // Logins take the warm sessions kept for them until none is left (one may have been in the
  // making when the database closed); the first that needs a new backend is refused.
  testing::Registration refused;
  std::set<std::string> before;
  std::size_t log = 0;
  for (int i = 0; i < 6; ++i) {
    auto kernel = server_.NewKernel();
    before = ActiveUsers();
    log = server_.LogSize();
    testing::Registration r = LogIn(*kernel, testing::kAdminLogin, testing::kAdminPassword);
    if (r.result != 0) {
      refused = r;
      break;
    }
    kept_.push_back(std::move(kernel));
  }
  // At once: the first login that needs a new backend answers the refusal (a login that
  // waited for one would not answer while the database refuses).
  ASSERT_EQ(refused.result, -201) << "logins made while the database refused: " << kept_.size();
  EXPECT_LE(kept_.size(), 3u);
  EXPECT_TRUE(refused.info.IsEmpty());

  // The registration's failure line names the database's own reason.
  const std::vector<std::string> lines = server_.Log(log);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("?|Ошибка при регистрации пользователя admin (1002) Схема:0 Шаг = ") &&
           line.ends_with("database \"" + database_ + "\" is not currently accepting connections");
  })) << ::testing::PrintToString(lines);
  // No registry entry is left for the refused login.
  EXPECT_EQ(ActiveUsers(), before);

  // Clients already in go on.
  EXPECT_EQ(KeepAlive(*kernel_), 0);
  for (auto& kernel : kept_) EXPECT_EQ(KeepAlive(*kernel), 0);

  AllowConnections(true);
  auto again = server_.NewKernel();
  EXPECT_EQ(LogIn(*again, testing::kAdminLogin, testing::kAdminPassword).result, 0);
  kept_.push_back(std::move(again));
}

}  // namespace
}  // namespace talvex::kernel
