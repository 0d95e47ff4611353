#pragma once
// Slows password guessing per login. After `failures` wrong passwords for one login within
// `window`, that login's attempts are refused at once, without a check, until a delay has
// passed since its last wrong password: `first_delay`, doubled by every further wrong password
// while the login has not been quiet for a `window` since its delay ended, up to `max_delay`.
// A right password forgets the login. The limits are asked for at every attempt, so a change
// of the settings applies to delays already running.
//
// While a login has wrong passwords counted, no more of its checks run at once than could
// still be wrong before its delay (one while it is delayed or just was): a crowd of guesses
// sent together is refused as a crowd, not checked. A login without wrong passwords may log in
// from any number of clients at once.
//
// Refusals are logged ('!' through the sink) as one line per login and run of refusals, with
// their count: written when the login is next admitted, by Sweep once its delay is over, or
// when the login is evicted. The table holds at most `capacity` logins; past it, logins that
// have nothing left to remember go first, then the oldest that are not delayed, then the
// oldest; never one whose check is running.
//
// Nothing here waits: a refused attempt answers at once. Threads: safe from any thread; the
// sink is called without the table's lock.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvex::core {

struct LoginLimits {
  int failures = 5;  // wrong passwords within `window` that start a delay (at least 1)
  std::chrono::seconds window{60};
  std::chrono::seconds first_delay{1};
  std::chrono::seconds max_delay{60};
};

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // What the throttle asks of the world: the time, the limits now, and where a line goes.
  struct Seams {
    std::function<Clock::time_point()> now;
    std::function<LoginLimits()> limits;
    std::function<void(const std::string& line)> log;
  };
  static constexpr std::size_t kDefaultCapacity = 10000;
  // Bytes of a login's key that count; longer keys (only logins that do not exist can be so
  // long) share their record.
  static constexpr std::size_t kMaxKeyBytes = 256;

  explicit LoginThrottle(Seams seams, std::size_t capacity = kDefaultCapacity);
  LoginThrottle(const LoginThrottle&) = delete;
  LoginThrottle& operator=(const LoginThrottle&) = delete;

  // One attempt to log in as a login. An admitted attempt ends with Failed or Succeeded; one
  // that ends with neither (its check failed for another reason) counts nothing.
  class Attempt {
   public:
    Attempt(Attempt&& other) noexcept;
    Attempt& operator=(Attempt&&) = delete;
    ~Attempt();

    // False: refuse the attempt without checking its password.
    bool Admitted() const { return admitted_; }
    // A wrong password, or a login that does not exist: counted alike.
    void Failed();
    // The right password: the login's failures are forgotten.
    void Succeeded();

   private:
    friend class LoginThrottle;
    Attempt(LoginThrottle* throttle, std::string key, bool admitted);
    void End(bool failed, bool succeeded);

    LoginThrottle* throttle_;  // null once ended
    std::string key_;
    bool admitted_;
  };

  // An attempt for the login `key` (what names it whatever the spelling: the caller makes
  // variants of one login one key), shown in the log as `shown`.
  Attempt Begin(const std::string& key, const std::string& shown);

  // Logs the refusals of logins whose delay is over and forgets logins with nothing left to
  // remember. For the one-second timer; Begin sweeps too when the table is full.
  void Sweep();

  // How many logins the table holds.
  std::size_t Size() const;

 private:
  struct Record {
    std::string shown;
    std::vector<Clock::time_point> recent;  // wrong passwords before a delay, oldest first
    int strikes = 0;                        // wrong passwords that set a delay, since quiet
    Clock::time_point last_failure{};
    Clock::time_point last_seen{};
    int checking = 0;  // admitted attempts not ended
    int refused = 0;   // refusals not yet logged
    Clock::time_point first_refused{};
    Clock::time_point last_refused{};
  };
  using Lines = std::vector<std::string>;

  static Clock::duration Delay(const Record& record, const LoginLimits& limits);
  static bool Delayed(const Record& record, Clock::time_point now, const LoginLimits& limits);
  // Forgets what the window and the delays no longer hold; true when nothing is left.
  static bool Settle(Record& record, Clock::time_point now, const LoginLimits& limits);
  static void TakeRefusalLine(Record& record, Lines& lines);
  // REQUIRES: mutex_ held.
  void SweepLocked(Clock::time_point now, const LoginLimits& limits, Lines& lines);
  void MakeRoom(Clock::time_point now, const LoginLimits& limits, Lines& lines);
  void EndAttempt(const std::string& key, bool failed, bool succeeded);
  void Write(const Lines& lines) const;

  Seams seams_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;  // GUARDED_BY(mutex_)
};

// The server's throttle: the steady clock, the settings' limits (ReadLoginLimits), the server
// log. Made at its first use.
LoginThrottle& ServerLoginThrottle();

// The limits the settings hold now: LoginFailures, LoginFailureSeconds, LoginDelaySeconds,
// MaxLoginDelaySeconds (settings.h).
LoginLimits ReadLoginLimits();

}  // namespace talvex::core
