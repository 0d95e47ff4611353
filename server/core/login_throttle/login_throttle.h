#pragma once
// The delays of password guessing at the kernel's RegisterUser, kept apart per login at a peer
// address and per peer address (GuessThrottle, guess_throttle.h), so that guessing from one
// address keeps no one out from another:
// - a login at an address: after LoginFailures wrong passwords within LoginFailureSeconds,
//   that login's attempts from that address are refused without a check, with delays from
//   LoginDelaySeconds doubling up to MaxLoginDelaySeconds; its right password forgets them.
// - an address, whatever the logins (a spray of a few guesses at many logins): after
//   AddressLoginFailures wrong passwords within LoginFailureSeconds, every attempt from it is
//   delayed alike. Only wrong passwords count, since a terminal server carries many users from
//   one address, and a right one forgets nothing here: an account of the guesser's own would
//   else wipe the count.
// - a login that gave its right password from an address within KnownLoginDays (known_logins.h)
//   is not held back there by the address's delay: other logins' wrong passwords from its
//   address (a guesser behind the same address translation) leave it alone, while its own
//   still delay it, and count for it alone.
// The address is the connection's peer (orb::CallerHost), never what a client says it is.
//
// Threads: safe from any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "server/core/login_throttle/guess_throttle.h"
#include "server/core/login_throttle/known_logins.h"

namespace talvex::core {

// One attempt to log in. An admitted attempt ends with Failed or Succeeded; one that ends
// with neither (its check failed for another reason) counts nothing.
class LoginAttempt {
 public:
  // False: refuse the attempt without checking its password.
  bool Admitted() const { return login_.has_value() && login_->Admitted(); }
  // A wrong password, or a login that does not exist: counted alike, for the login at its
  // address and for the address (not for the address of a login known there).
  void Failed();
  // The right password: the login's wrong passwords from the address are forgotten, and the
  // login is known there from now on.
  void Succeeded();

 private:
  friend class LoginThrottles;
  KnownLogins* known_ = nullptr;
  std::string login_key_;
  std::string host_;
  std::optional<GuessThrottle::Attempt> address_;  // none for a login known at the address
  std::optional<GuessThrottle::Attempt> login_;    // none when the address refused
};

class LoginThrottles {
 public:
  // The time, the limits now of the two kinds, how long a login stays known at an address
  // after its right password there, and where a line goes ('!' in the server).
  struct Seams {
    std::function<GuessThrottle::Clock::time_point()> now;
    std::function<GuessLimits()> login_limits;
    std::function<GuessLimits()> address_limits;
    std::function<std::chrono::seconds()> known_for;
    std::function<void(const std::string& line)> log;
  };
  explicit LoginThrottles(Seams seams);

  // An attempt for the login `login_key` (what names it whatever the spelling: the caller makes
  // variants of one login one key), shown in the log as `shown`, from the peer address `host`.
  // The address is asked first, so that each refusal is counted once; not for a login known
  // at that address.
  LoginAttempt Begin(const std::string& login_key, const std::string& shown, const std::string& host);

  // Logs the refusals of delays that are over and forgets what is left to remember of no one.
  // For the one-second timer.
  void Sweep();

  // `login_key` gave its right password from `host` `ago` before now: known there as after
  // Succeeded, for what is left of the time (a pair kept across a restart).
  void RestoreKnown(const std::string& login_key, const std::string& host, std::chrono::seconds ago) {
    known_.Restore(login_key, host, ago);
  }

  // How many logins are known at an address (pairs of a login and an address).
  std::size_t KnownCount() const { return known_.Size(); }

 private:
  GuessThrottle logins_;     // keyed by the login and the address
  GuessThrottle addresses_;  // keyed by the address
  KnownLogins known_;
};

// The server's: the steady clock, the settings' limits, the server log. Made at its first use.
LoginThrottles& ServerLoginThrottles();

// The limits the settings hold now: a login at an address (LoginFailures, LoginFailureSeconds,
// LoginDelaySeconds, MaxLoginDelaySeconds), and an address (AddressLoginFailures and the same
// window and delays).
GuessLimits ReadLoginLimits();
GuessLimits ReadAddressLoginLimits();
// How long a login stays known at an address after its right password there (KnownLoginDays).
std::chrono::seconds ReadKnownLoginTime();

}  // namespace talvex::core
