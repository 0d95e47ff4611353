// Password guessing over IIOP against the test server: forty wrong passwords for one login,
// in either spelling, delay that login alone, even for its right password, until its delay has
// passed; a login that does not exist is counted alike; the refusals reach the log as one line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::LogIn;

constexpr int32_t kRefused = -202;
constexpr char kRightPassword[] = "верный-1";
constexpr char kBystanderPassword[] = "другой-2";

class LoginThrottleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::KernelServer& server = testing::KernelServer::Get();
    server.Run("insert into clients_tree (ct_item_id, parent, display) values"
               " (72101, 1001, 'Подбираемый'), (72102, 1001, 'Сторонний') on conflict do nothing");
    server.Run(std::string("insert into contacts (ct_item_id, login, password, user_role)"
                           " values (72101, 'guessed', '") +
               kRightPassword + "', 848), (72102, 'bystander', '" + kBystanderPassword +
               "', 848) on conflict do nothing");
  }
  void TearDown() override { server_.WriteSettings(); }

  int32_t Attempt(const std::string& login, const std::string& password) {
    std::unique_ptr<remote::TKernelStub> kernel = server_.NewKernel();
    const testing::Registration r = LogIn(*kernel, login, password);
    if (r.result == 0) kernel->Call<&IKernel::DisconnectUser>();
    return r.result;
  }
  // The server log's lines since `from` that are `text`, and that begin with `text`.
  std::size_t Lines(std::size_t from, const std::string& text) const {
    std::size_t count = 0;
    for (const std::string& line : server_.Log(from)) count += line == text ? 1 : 0;
    return count;
  }
  std::size_t LinesStarting(std::size_t from, const std::string& text) const {
    std::size_t count = 0;
    for (const std::string& line : server_.Log(from)) count += line.starts_with(text) ? 1 : 0;
    return count;
  }

  testing::KernelServer& server_ = testing::KernelServer::Get();
};

TEST_F(LoginThrottleTest, FortyWrongPasswordsDelayThatLoginAloneAndALoginThatDoesNotExistAlike) {
  struct Case {
    std::string login, upper;  // two spellings of one login; the first names its line
    bool exists;
  };
  for (const Case& c :
       {Case{"guessed", "GUESSED", true}, Case{"никого_нет", "НИКОГО_НЕТ", false}}) {
    SCOPED_TRACE(c.login);
    // A delay that cannot pass while the test runs.
    server_.WriteSettings(
        "\"LoginDelaySeconds\"=dword:00000e10\n\"MaxLoginDelaySeconds\"=dword:00000e10");
    const std::size_t from = server_.LogSize();
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(Attempt(i % 2 == 0 ? c.login : c.upper, "неверный"), kRefused) << i;
    }
    EXPECT_EQ(Attempt(c.login, kRightPassword), kRefused);  // not looked at
    EXPECT_EQ(Attempt("bystander", kBystanderPassword), 0);
    // The refusals of checked attempts, each as the spelling it names (a contact: as stored).
    const auto refused = [&] {
      return Lines(from, "!|Пользователь : " + c.login + ". В регистрации отказано.") +
             Lines(from, "!|Пользователь : " + c.upper + ". В регистрации отказано.");
    };
    EXPECT_EQ(refused(), 5u);
    const std::string aggregated =
        "!|Пользователь : " + c.login +
        ". Попыток входа, отклоненных без проверки пароля после неверных паролей: ";
    EXPECT_EQ(LinesStarting(from, aggregated), 0u);  // not while the delay runs

    // The delay of the settings (a second) is over after a longer wait.
    server_.WriteSettings();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Attempt(c.upper, kRightPassword), c.exists ? 0 : kRefused);
    EXPECT_EQ(LinesStarting(from, aggregated + "36 за "), 1u);
    EXPECT_EQ(LinesStarting(from, aggregated), 1u);
    EXPECT_EQ(refused(), c.exists ? 5u : 6u);
  }
}

}  // namespace
}  // namespace talvex::kernel
