/*
 * Joins a throttle keyed by a login at a peer address, a throttle keyed by the address alone, and
 * a table of logins known at addresses into one login attempt. Begin asks the known table, then
 * the address throttle, then the login throttle, and stops at the first refusal. The LoginAttempt
 * it returns then reports its verdict to the throttles that admitted it. ServerLoginThrottles
 * builds one shared instance from the settings.
 */
#include "server/core/login_throttle/login_throttle.h"

#include <utility>

#include "server/core/log/log_file.h"
#include "server/core/settings/settings.h"

namespace talvex::core {
namespace {

std::string ShownHost(const std::string& host) { return host.empty() ? "(неизвестен)" : host; }

// E.g. 997 refusals over 0 seconds gives "997 за 0 с.".
std::string RefusalsText(int refused, int64_t seconds) {
  return std::to_string(refused) + " за " + std::to_string(seconds) + " с.";
}

}  // namespace

void LoginAttempt::Failed() {
  // A refused attempt counts nothing here, whether the address or the login refused it.
  if (!Admitted()) return;
  login_->Failed();
  // A login known at the address has no address attempt, so its wrong passwords count for it
  // alone.
  if (address_) address_->Failed();
}

void LoginAttempt::Succeeded() {
  if (!Admitted()) return;
  login_->Succeeded();
  address_.reset();  // ends with no verdict: the address keeps its count
  // From now on Begin skips the address throttle for this pair.
  known_->Remember(login_key_, host_);
}

LoginThrottles::LoginThrottles(Seams seams)
    : logins_(GuessThrottle::Seams{
          .now = seams.now,
          .limits = seams.login_limits,
          .refusals =
              [log = seams.log](const std::string& shown, int refused, int64_t seconds) {
                log("Пользователь : " + shown +
                    ". Попыток входа, отклоненных без проверки пароля после неверных паролей: " +
                    RefusalsText(refused, seconds));
              }}),
      addresses_(GuessThrottle::Seams{
          .now = seams.now,
          .limits = seams.address_limits,
          .refusals =
              [log = seams.log](const std::string& shown, int refused, int64_t seconds) {
                log("Адрес " + shown +
                    ". Попыток входа, отклоненных без проверки пароля после неверных паролей"
                    " с этого адреса: " +
                    RefusalsText(refused, seconds));
              }}),
      known_(KnownLogins::Seams{.now = seams.now, .keep = seams.known_for}) {}

LoginAttempt LoginThrottles::Begin(const std::string& login_key, const std::string& shown,
                                   const std::string& host) {
  LoginAttempt attempt;
  attempt.known_ = &known_;
  attempt.login_key_ = login_key;
  attempt.host_ = host;
  if (!known_.Known(login_key, host)) {
    attempt.address_.emplace(addresses_.Begin(host, ShownHost(host)));
    // Returning with login_ empty makes Admitted false and begins no login attempt, so a refusal
    // by the address is not counted again for the login.
    if (!attempt.address_->Admitted()) return attempt;
  }
  // The address last: a key cut at its bound still tells addresses apart.
  attempt.login_.emplace(logins_.Begin(login_key.substr(0, GuessThrottle::kMaxKeyBytes / 2) + "@" + host,
                                       shown + ", адрес " + ShownHost(host)));
  return attempt;
}

void LoginThrottles::Sweep() {
  logins_.Sweep();
  addresses_.Sweep();
  known_.Sweep();
}

GuessLimits ReadLoginLimits() {
  return GuessLimits{.failures = ReadLoginFailures(),
                     .window = std::chrono::seconds(ReadLoginFailureSeconds()),
                     .first_delay = std::chrono::seconds(ReadLoginDelaySeconds()),
                     .max_delay = std::chrono::seconds(ReadMaxLoginDelaySeconds())};
}

GuessLimits ReadAddressLoginLimits() {
  // Shares the window and the delays of the login limits; only the failure count differs.
  GuessLimits limits = ReadLoginLimits();
  limits.failures = ReadAddressLoginFailures();
  return limits;
}

std::chrono::seconds ReadKnownLoginTime() { return std::chrono::days(ReadKnownLoginDays()); }

LoginThrottles& ServerLoginThrottles() {
  // A function-local static: it is built once, on the first call, and C++ makes that
  // initialisation thread-safe.
  static LoginThrottles throttles(LoginThrottles::Seams{
      .now = [] { return GuessThrottle::Clock::now(); },
      .login_limits = ReadLoginLimits,
      .address_limits = ReadAddressLoginLimits,
      .known_for = ReadKnownLoginTime,
      .log = [](const std::string& line) { LogMessage(line, '!'); },
  });
  return throttles;
}

}  // namespace talvex::core
