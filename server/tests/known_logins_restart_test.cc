// talvex-server's logins known at an address across a restart: the administrator, who logged
// in from an address before the server was started again, logs in there at its first try while
// made-up logins guessed from that address have delayed it for every other login; a database
// without the store stops no login and says so once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "server/kernel/tests/kernel_server.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using kernel::testing::kAdminLogin;
using kernel::testing::kAdminPassword;

constexpr int32_t kRefused = -202;
constexpr char kGuessingAddress[] = "127.0.0.6";

class KnownLoginsRestartTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    AddContact(3950, "bystander");
    // Delays that cannot pass while the test runs, after the default 20 wrong passwords of an
    // address.
    WriteClientSettings(DwordSetting("LoginDelaySeconds", 3600) + DwordSetting("MaxLoginDelaySeconds", 3600));
  }

  int32_t LogInFrom(const std::string& from, const std::string& login, const std::string& password) {
    return kernel::testing::LogInFrom(*NewKernel(), from, login, password);
  }
  // The server ended (as SIGTERM ends it) and started again on the same database, its log anew.
  void Restart() {
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    ASSERT_EQ(WaitForEnd(std::chrono::seconds(30)), 0);
    std::filesystem::remove_all(dir_ / "log");
    StartServer();
  }
  std::size_t LinesStarting(const std::string& start) const {
    std::size_t count = 0;
    for (const std::string& line : Log()) count += line.starts_with(start) ? 1 : 0;
    return count;
  }
};

TEST_F(KnownLoginsRestartTest, TheAdministratorLogsInAfterARestartWhereMadeUpLoginsAreGuessed) {
  StartServer();
  ASSERT_EQ(LogInFrom(kGuessingAddress, kAdminLogin, kAdminPassword), 0);
  EXPECT_EQ(Run("select count(*) from known_logins where ct_item_id = 1002 and address = '" +
                std::string(kGuessingAddress) + "'"),
            "1");
  Restart();
  if (HasFatalFailure()) return;

  // Made-up logins from the administrator's address: the first twenty are checked, then the
  // address is delayed.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(LogInFrom(kGuessingAddress, "выдумка" + std::to_string(i), "неверный"), kRefused) << i;
  }
  EXPECT_EQ(LinesStarting("!|Пользователь : выдумка"), 20u);
  // A login that never logged in from there waits with the guessers, its right password unread;
  // the administrator logs in at its first try.
  EXPECT_EQ(LogInFrom(kGuessingAddress, "bystander", "secret"), kRefused);
  EXPECT_EQ(LogInFrom(kGuessingAddress, kAdminLogin, kAdminPassword), 0);
  EXPECT_EQ(LinesStarting("?|"), 0u);
}

TEST_F(KnownLoginsRestartTest, ADatabaseWithoutTheStoreStopsNoLogin) {
  Run("drop table known_logins");
  StartServer();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(LogInFrom("127.0.0.1", kAdminLogin, kAdminPassword), 0) << i;
  // Said once each, within the minute before either is tried or said again.
  EXPECT_EQ(LinesStarting("?|Известные адреса входа пользователей (сервис 0) не прочитаны из базы: "), 1u);
  EXPECT_EQ(LinesStarting("?|Известный адрес входа пользователя 1002 (сервис 0) не записан в базу: "), 1u);
}

}  // namespace
}  // namespace talvex::testing
