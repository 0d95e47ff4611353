// The login's two throttles on a clock of the test's own: guessing one login from one address
// leaves it open from another; a spray from one address over many logins is delayed there
// alike, but for a login that logged in from there before, which its own wrong passwords alone
// delay; the rates an address reaches, guessing as fast as it may, over an hour.
#include "server/core/login_throttle/login_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace talvex::core {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class LoginThrottlesTest : public ::testing::Test {
 protected:
  // An attempt with a wrong password (false: it was not checked), and one with the right one.
  bool Fails(const std::string& login, const std::string& host) {
    LoginAttempt attempt = throttles_.Begin(login, login, host);
    if (!attempt.Admitted()) return false;
    attempt.Failed();
    return true;
  }
  bool Succeeds(const std::string& login, const std::string& host) {
    LoginAttempt attempt = throttles_.Begin(login, login, host);
    if (!attempt.Admitted()) return false;
    attempt.Succeeded();
    return true;
  }
  // How many wrong passwords from `host` are checked in an hour of one guess every 100 ms, the
  // login of each guess named by `login`.
  template <typename Login>
  int CheckedInAnHour(const std::string& host, Login login) {
    int checked = 0;
    for (int i = 0; i < 36000; ++i, now_ += milliseconds(100)) checked += Fails(login(i), host) ? 1 : 0;
    return checked;
  }

  GuessThrottle::Clock::time_point now_ = GuessThrottle::Clock::time_point() + std::chrono::hours(1);
  GuessLimits login_limits_{.failures = 5, .window = seconds(60), .first_delay = seconds(1),
                            .max_delay = seconds(60)};
  GuessLimits address_limits_{.failures = 20, .window = seconds(60), .first_delay = seconds(1),
                              .max_delay = seconds(60)};
  seconds known_for_ = std::chrono::days(30);
  std::vector<std::string> lines_;
  LoginThrottles throttles_{LoginThrottles::Seams{
      .now = [this] { return now_; },
      .login_limits = [this] { return login_limits_; },
      .address_limits = [this] { return address_limits_; },
      .known_for = [this] { return known_for_; },
      .log = [this](const std::string& line) { lines_.push_back(line); }}};
};

TEST_F(LoginThrottlesTest, GuessingALoginFromOneAddressLeavesItOpenFromAnother) {
  int checked = 0;
  for (int i = 0; i < 1000; ++i) checked += Fails("ADMIN", "127.0.0.2") ? 1 : 0;
  EXPECT_EQ(checked, 5);
  EXPECT_FALSE(Succeeds("ADMIN", "127.0.0.2"));  // not looked at
  EXPECT_TRUE(Succeeds("ADMIN", "127.0.0.1"));   // at its first try
  EXPECT_FALSE(Succeeds("ADMIN", "127.0.0.2"));  // the right password elsewhere forgets nothing here
  now_ += seconds(1);
  EXPECT_TRUE(Succeeds("ADMIN", "127.0.0.2"));
  throttles_.Sweep();
  EXPECT_EQ(lines_, std::vector<std::string>{
                        "Пользователь : ADMIN, адрес 127.0.0.2. Попыток входа, отклоненных без "
                        "проверки пароля после неверных паролей: 997 за 0 с."});
}

TEST_F(LoginThrottlesTest, ASprayFromOneAddressIsDelayedThereForEveryLogin) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Fails("LOGIN" + std::to_string(i % 5), "10.0.0.9")) << i;
  EXPECT_FALSE(Succeeds("CLERK", "10.0.0.9"));  // a login never guessed, refused there
  EXPECT_TRUE(Succeeds("CLERK", "10.0.0.8"));
  // After the delay a right password from the address is checked, and forgets nothing of the
  // address's: its next wrong one delays it again (two seconds), for every login new there.
  now_ += seconds(1);
  EXPECT_TRUE(Succeeds("CLERK", "10.0.0.9"));
  EXPECT_TRUE(Fails("LOGIN99", "10.0.0.9"));
  now_ += milliseconds(1999);
  EXPECT_FALSE(Succeeds("TELLER", "10.0.0.9"));
  now_ += milliseconds(1);
  EXPECT_TRUE(Succeeds("TELLER", "10.0.0.9"));
  throttles_.Sweep();
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "Адрес 10.0.0.9. Попыток входа, отклоненных без проверки пароля после "
                        "неверных паролей с этого адреса: 1 за 0 с.",
                        "Адрес 10.0.0.9. Попыток входа, отклоненных без проверки пароля после "
                        "неверных паролей с этого адреса: 1 за 0 с.",
                    }));
}

TEST_F(LoginThrottlesTest, ALoginThatLoggedInFromAnAddressBeforeIsNotDelayedByASprayThere) {
  address_limits_.max_delay = address_limits_.first_delay = seconds(3600);
  login_limits_.max_delay = login_limits_.first_delay = seconds(3600);
  const auto spray = [this] {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Fails("MADE-UP" + std::to_string(i), "10.0.0.9")) << i;
  };
  ASSERT_TRUE(Succeeds("ADMIN", "10.0.0.9"));
  spray();
  // The address is delayed: made-up logins and a login that never logged in from there wait.
  EXPECT_FALSE(Fails("MADE-UP99", "10.0.0.9"));
  EXPECT_FALSE(Succeeds("CLERK", "10.0.0.9"));
  EXPECT_TRUE(Succeeds("CLERK", "10.0.0.8"));  // known there, not at the sprayed address
  EXPECT_FALSE(Succeeds("CLERK", "10.0.0.9"));
  EXPECT_EQ(throttles_.KnownCount(), 2u);  // only right passwords enter
  // The known login is checked at each try, day after day while it keeps logging in.
  for (int day = 0; day < 60; ++day, now_ += std::chrono::days(1)) {
    if (day % 7 == 6) spray();
    ASSERT_TRUE(Succeeds("ADMIN", "10.0.0.9")) << day;
  }
  // Its own wrong passwords still delay it, and count nothing for the address: the next spray
  // is checked whole.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Fails("ADMIN", "10.0.0.9")) << i;
  EXPECT_FALSE(Succeeds("ADMIN", "10.0.0.9"));
  now_ += seconds(3600);
  EXPECT_TRUE(Succeeds("ADMIN", "10.0.0.9"));
  spray();

  // A login that has not logged in from there for the time kept is one like any other again.
  now_ += known_for_;
  spray();
  EXPECT_FALSE(Succeeds("ADMIN", "10.0.0.9"));
  throttles_.Sweep();
  EXPECT_EQ(throttles_.KnownCount(), 0u);
}

// Guessing as fast as it may, an address gets 5 guesses at one login at once, then one after
// each delay (1, 2, 4, ... 32 s, then every 60 s): 69 in the first hour, 60 in each after. At
// many logins it gets 20 at once, then the same: 84, then 60. Each further address gets as much.
TEST_F(LoginThrottlesTest, AnAddressGuessingForAnHourGetsAboutOneGuessAMinute) {
  EXPECT_EQ(CheckedInAnHour("10.0.0.1", [](int) { return std::string("ADMIN"); }), 69);
  EXPECT_EQ(CheckedInAnHour("10.0.0.1", [](int) { return std::string("ADMIN"); }), 60);
  EXPECT_EQ(CheckedInAnHour("10.0.0.2", [](int i) { return "LOGIN" + std::to_string(i); }), 84);
  EXPECT_EQ(CheckedInAnHour("10.0.0.2", [](int i) { return "LOGIN" + std::to_string(i); }), 60);
}

}  // namespace
}  // namespace talvex::core
