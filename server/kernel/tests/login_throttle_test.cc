// Password guessing over IIOP against the test server, from peer addresses of the test's
// choosing (127.0.0.x, requests written by hand; every one claims 127.0.0.1 in its greeting):
// a login guessed from one address at full speed stays open from another, the right password
// logging in at its first try; that login, in either spelling, is delayed at the guessing
// address alone, even for its right password, and a login that does not exist alike; a spray
// of wrong passwords over many logins from one address delays every login there, but for a
// login that logged in from there before (the administrator beside guessers of made-up logins),
// which only its own wrong passwords delay; the refusals reach the log as one line per run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using testing::KernelServer;

constexpr int32_t kRefused = -202;
constexpr char kRightPassword[] = "верный-1";
constexpr char kBystanderPassword[] = "другой-2";
// A delay that cannot pass while the test runs.
constexpr char kLongDelays[] =
    "\"LoginDelaySeconds\"=dword:00000e10\n\"MaxLoginDelaySeconds\"=dword:00000e10\n";

class LoginThrottleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KernelServer& server = KernelServer::Get();
    server.Run("insert into clients_tree (ct_item_id, parent, display) values"
               " (72101, 1001, 'Подбираемый'), (72102, 1001, 'Сторонний') on conflict do nothing");
    server.Run(std::string("insert into contacts (ct_item_id, login, password, user_role)"
                           " values (72101, 'guessed', '") +
               kRightPassword + "', 848), (72102, 'bystander', '" + kBystanderPassword +
               "', 848) on conflict do nothing");
  }
  void TearDown() override { server_.WriteSettings(); }

  int32_t Attempt(const std::string& from, const std::string& login, const std::string& password) {
    return testing::LogInFrom(server_, from, login, password);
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
  // Waits past the delays of the default settings (a second).
  void LetShortDelaysPass() {
    server_.WriteSettings();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }

  KernelServer& server_ = KernelServer::Get();
};

TEST_F(LoginThrottleTest, ALoginGuessedFromOneAddressLogsInFromAnotherAtItsFirstTry) {
  server_.WriteSettings(kLongDelays);
  std::atomic<bool> stop{false};
  std::atomic<int> guesses{0};
  std::thread guesser([&] {
    while (!stop) {
      EXPECT_EQ(Attempt("127.0.0.2", guesses % 2 == 0 ? "guessed" : "GUESSED", "неверный"), kRefused);
      ++guesses;
    }
  });
  // Well past the five wrong passwords that delay the login there (a bound against a hang).
  for (int i = 0; i < 3000 && guesses < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(guesses, 20);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Attempt("127.0.0.1", "guessed", kRightPassword), 0) << i;
  stop = true;
  guesser.join();
  EXPECT_EQ(Attempt("127.0.0.2", "guessed", kRightPassword), kRefused);  // not looked at there
}

TEST_F(LoginThrottleTest, ALoginIsDelayedAtTheGuessingAddressAloneAndOneThatDoesNotExistAlike) {
  struct Case {
    std::string login, upper;  // two spellings of one login; the first names its lines
    bool exists;
    std::string from;
  };
  for (const Case& c : {Case{"guessed", "GUESSED", true, "127.0.0.4"},
                        Case{"никого_нет", "НИКОГО_НЕТ", false, "127.0.0.5"}}) {
    SCOPED_TRACE(c.login);
    server_.WriteSettings(kLongDelays);
    const std::size_t from = server_.LogSize();
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(Attempt(c.from, i % 2 == 0 ? c.login : c.upper, "неверный"), kRefused) << i;
    }
    EXPECT_EQ(Attempt(c.from, c.login, kRightPassword), kRefused);  // not looked at
    EXPECT_EQ(Attempt(c.from, "bystander", kBystanderPassword), 0);
    // The refusals of checked attempts, each as the spelling it names (a contact: as stored).
    const auto refused = [&] {
      return Lines(from, "!|Пользователь : " + c.login + ". В регистрации отказано.") +
             Lines(from, "!|Пользователь : " + c.upper + ". В регистрации отказано.");
    };
    EXPECT_EQ(refused(), 5u);
    const std::string aggregated =
        "!|Пользователь : " + c.login + ", адрес " + c.from +
        ". Попыток входа, отклоненных без проверки пароля после неверных паролей: ";
    EXPECT_EQ(LinesStarting(from, aggregated), 0u);  // not while the delay runs

    LetShortDelaysPass();
    EXPECT_EQ(Attempt(c.from, c.upper, kRightPassword), c.exists ? 0 : kRefused);
    EXPECT_EQ(LinesStarting(from, aggregated + "36 за "), 1u);
    EXPECT_EQ(LinesStarting(from, aggregated), 1u);
    EXPECT_EQ(refused(), c.exists ? 5u : 6u);
  }
}

TEST_F(LoginThrottleTest, ASprayOverManyLoginsFromOneAddressDelaysEveryLoginThere) {
  server_.WriteSettings(std::string(kLongDelays) + "\"AddressLoginFailures\"=dword:00000014");
  const std::size_t from = server_.LogSize();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Attempt("127.0.0.3", "распыление" + std::to_string(i), "неверный"), kRefused) << i;
  }
  EXPECT_EQ(Attempt("127.0.0.3", "bystander", kBystanderPassword), kRefused);  // not looked at
  EXPECT_EQ(Attempt("127.0.0.1", "bystander", kBystanderPassword), 0);
  EXPECT_EQ(LinesStarting(from, "!|Пользователь : распыление"), 20u);

  LetShortDelaysPass();
  EXPECT_EQ(Attempt("127.0.0.3", "bystander", kBystanderPassword), 0);
  EXPECT_EQ(Lines(from, "!|Адрес 127.0.0.3. Попыток входа, отклоненных без проверки пароля после"
                        " неверных паролей с этого адреса: 1 за 0 с."),
            1u);
}

TEST_F(LoginThrottleTest, TheAdministratorLogsInWhereMadeUpLoginsAreGuessedAndALoginNewThereWaits) {
  server_.WriteSettings(std::string(kLongDelays) + "\"AddressLoginFailures\"=dword:00000014");
  const std::string from = "127.0.0.6";
  // The administrator logged in from there before.
  ASSERT_EQ(Attempt(from, testing::kAdminLogin, testing::kAdminPassword), 0);
  const std::size_t log_from = server_.LogSize();
  // Four clients guess made-up logins from the same address, on and on.
  std::atomic<bool> stop{false};
  std::atomic<int> guesses{0};
  std::vector<std::thread> guessers;
  for (int g = 0; g < 4; ++g) {
    guessers.emplace_back([&, g] {
      for (int i = 0; !stop; ++i) {
        EXPECT_EQ(Attempt(from, "выдумка" + std::to_string(g) + "_" + std::to_string(i), "неверный"), kRefused);
        ++guesses;
      }
    });
  }
  // Well past the twenty wrong passwords that delay the address (a bound against a hang).
  for (int i = 0; i < 3000 && guesses < 60; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(guesses, 60);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Attempt(from, testing::kAdminLogin, testing::kAdminPassword), 0) << i;
  // A login that never logged in from there waits with the guessers, its right password unread.
  EXPECT_EQ(Attempt(from, "bystander", kBystanderPassword), kRefused);
  stop = true;
  for (std::thread& guesser : guessers) guesser.join();
  // The made-up logins were checked at the address's rate: twenty, then none while it waits.
  EXPECT_EQ(LinesStarting(log_from, "!|Пользователь : выдумка"), 20u);

  // The administrator's own wrong passwords still delay it there.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Attempt(from, testing::kAdminLogin, "неверный"), kRefused) << i;
  EXPECT_EQ(Attempt(from, testing::kAdminLogin, testing::kAdminPassword), kRefused);
  EXPECT_EQ(Attempt("127.0.0.7", testing::kAdminLogin, testing::kAdminPassword), 0);
}

}  // namespace
}  // namespace talvex::kernel
