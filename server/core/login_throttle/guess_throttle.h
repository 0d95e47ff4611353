#pragma once
// Slows guessing per key (a login at an address, an address, a host joining registrations):
// after `failures` wrong guesses for one key within `window`, that key's attempts are refused
// at once, without a check, until a delay has passed since its last wrong guess:
// `first_delay`, doubled by every further wrong guess while the key has not been quiet for a
// `window` since its delay ended, up to `max_delay`. A right guess may forget the key. The
// limits are asked for at every attempt, so a change of the settings applies to delays
// already running.
//
// While a key has wrong guesses counted, no more of its checks run at once than could still
// be wrong before its delay (one while it is delayed or just was): a crowd of guesses sent
// together is refused as a crowd, not checked. A key without wrong guesses may be tried by
// any number of callers at once.
//
// Refusals go to the sink as one run per key, with their count and span: when the key is next
// admitted, by Sweep once its delay is over, or when the key is evicted. The table holds at
// most `capacity` keys; past it, keys that have nothing left to remember go first, then the
// oldest that are not delayed, then the oldest; never one whose check is running.
//
// Nothing here waits: a refused attempt answers at once. Threads: safe from any thread; the
// sink is called without the table's lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvex::core {

struct GuessLimits {
  int failures = 5;  // wrong guesses within `window` that start a delay (at least 1)
  std::chrono::seconds window{60};
  std::chrono::seconds first_delay{1};
  std::chrono::seconds max_delay{60};
};

class GuessThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // What the throttle asks of the world: the time, the limits now, and where a key's run of
  // refusals goes (as the key was shown, how many, over how many whole seconds); none: nowhere.
  struct Seams {
    std::function<Clock::time_point()> now;
    std::function<GuessLimits()> limits;
    std::function<void(const std::string& shown, int refused, int64_t seconds)> refusals;
  };
  static constexpr std::size_t kDefaultCapacity = 10000;
  // Bytes of a key that count; longer keys (only names that do not exist can be so long)
  // share their record.
  static constexpr std::size_t kMaxKeyBytes = 256;

  explicit GuessThrottle(Seams seams, std::size_t capacity = kDefaultCapacity);
  GuessThrottle(const GuessThrottle&) = delete;
  GuessThrottle& operator=(const GuessThrottle&) = delete;

  // One guess for a key. An admitted attempt ends with Failed or Succeeded, or with neither
  // (its check failed for another reason, or the caller keeps what the key counted), which
  // counts nothing.
  class Attempt {
   public:
    Attempt(Attempt&& other) noexcept;
    Attempt& operator=(Attempt&&) = delete;
    ~Attempt();

    // False: refuse the attempt without checking it.
    bool Admitted() const { return admitted_; }
    // A wrong guess. True when it starts the key's delays (the key was not delayed since it
    // was last quiet for a window).
    bool Failed();
    // A right guess: the key's failures are forgotten.
    void Succeeded();

   private:
    friend class GuessThrottle;
    Attempt(GuessThrottle* throttle, std::string key, bool admitted);
    bool End(bool failed, bool succeeded);

    GuessThrottle* throttle_;  // null once ended
    std::string key_;
    bool admitted_;
  };

  // An attempt for `key` (what names it whatever the spelling: the caller makes variants of
  // one name one key), shown to the sink as `shown`.
  Attempt Begin(const std::string& key, const std::string& shown);

  // Hands on the refusals of keys whose delay is over and forgets keys with nothing left to
  // remember. For the one-second timer; Begin sweeps too when the table is full.
  void Sweep();

  // How many keys the table holds.
  std::size_t Size() const;

 private:
  struct Record {
    std::string shown;
    std::vector<Clock::time_point> recent;  // wrong guesses before a delay, oldest first
    int strikes = 0;                        // wrong guesses that set a delay, since quiet
    Clock::time_point last_failure{};
    Clock::time_point last_seen{};
    int checking = 0;  // admitted attempts not ended
    int refused = 0;   // refusals not yet handed to the sink
    Clock::time_point first_refused{};
    Clock::time_point last_refused{};
  };
  // Runs of refusals taken from records, handed to the sink once the lock is released.
  struct Refusals {
    std::string shown;
    int refused;
    int64_t seconds;
  };
  using Runs = std::vector<Refusals>;

  static Clock::duration Delay(const Record& record, const GuessLimits& limits);
  static bool Delayed(const Record& record, Clock::time_point now, const GuessLimits& limits);
  // Forgets what the window and the delays no longer hold; true when nothing is left.
  static bool Settle(Record& record, Clock::time_point now, const GuessLimits& limits);
  static void TakeRefusals(Record& record, Runs& runs);
  // REQUIRES: mutex_ held.
  void SweepLocked(Clock::time_point now, const GuessLimits& limits, Runs& runs);
  void MakeRoom(Clock::time_point now, const GuessLimits& limits, Runs& runs);
  bool EndAttempt(const std::string& key, bool failed, bool succeeded);
  void Write(const Runs& runs) const;

  Seams seams_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;  // GUARDED_BY(mutex_)
};

}  // namespace talvex::core
