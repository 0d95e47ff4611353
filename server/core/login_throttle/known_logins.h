#pragma once
// The logins that logged in from a peer address, remembered for a while after their last
// success there: such a login is not delayed by other logins' wrong passwords from that
// address (a desktop client behind the same address translation as a guesser), while its own
// still delay it.
//
// Only a right password enters, so a guesser cannot grow the table. It holds at most
// `capacity` pairs and at most kAddressesPerLogin addresses per login (the most recent), so
// that one account logging in from many addresses cannot push the others out; past the
// capacity, the pairs whose time is over go, then an eighth of the rest, the oldest first. A
// pair is forgotten once its last success is older than the time the seam gives (0: nothing
// is remembered).
//
// Threads: safe from any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvex::core {

class KnownLogins {
 public:
  using Clock = std::chrono::steady_clock;
  struct Seams {
    std::function<Clock::time_point()> now;
    std::function<std::chrono::seconds()> keep;  // how long a success is remembered
  };
  static constexpr std::size_t kDefaultCapacity = 10000;
  static constexpr std::size_t kAddressesPerLogin = 16;
  // Bytes of a login's key and of an address that count (longer ones share their record).
  static constexpr std::size_t kMaxKeyBytes = 256;

  explicit KnownLogins(Seams seams, std::size_t capacity = kDefaultCapacity);
  KnownLogins(const KnownLogins&) = delete;
  KnownLogins& operator=(const KnownLogins&) = delete;

  // `login` (the throttle's key of a login, whatever the spelling) gave its right password
  // from `address` now.
  void Remember(const std::string& login, const std::string& address);
  // `login` gave its right password from `address` `ago` before now (a pair kept across a
  // restart): entered as Remember enters it, unless the table knows a later success there.
  void Restore(const std::string& login, const std::string& address, std::chrono::seconds ago);
  // Whether `login` gave its right password from `address` within the time kept.
  bool Known(const std::string& login, const std::string& address) const;
  // Forgets the pairs whose time is over. For the one-second timer.
  void Sweep();
  // How many pairs the table holds.
  std::size_t Size() const;

 private:
  struct Seen {
    std::string address;
    Clock::time_point at;
  };
  // REQUIRES: mutex_ held.
  void Enter(const std::string& login, const std::string& address, Clock::time_point at,
             Clock::time_point now, std::chrono::seconds keep);
  void ForgetOld(Clock::time_point now, std::chrono::seconds keep);
  void MakeRoom();

  Seams seams_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<Seen>> logins_;  // GUARDED_BY(mutex_)
  std::size_t pairs_ = 0;                                      // GUARDED_BY(mutex_)
};

}  // namespace talvex::core
