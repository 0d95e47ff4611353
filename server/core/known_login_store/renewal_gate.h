#pragma once
// RenewalGate: which right passwords the store writes. A pair (a service's contact and a peer
// address) is written at its first right password in the process's life, and again once
// `every` has passed since its last write; the right passwords in between (a client logging in
// again and again, a crowd on one account) write nothing. The database's time of a pair is so
// at most `every` older than its last success there, which a restart may take off its
// KnownLoginDays. A new pair is written at once, as ever: a restart right after knows it.
//
// Holds at most `capacity` pairs: past it, those written `every` ago or more go (they would be
// written again anyway), and while none can go a new pair is written at each right password.
//
// Threads: safe from any thread.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace talvex::core {

class RenewalGate {
 public:
  using Clock = std::chrono::steady_clock;

  RenewalGate(Clock::duration every, std::size_t capacity) : every_(every), capacity_(capacity) {}

  // Whether the pair `key` is to be written now; true marks it written at `now`.
  bool Claim(const std::string& key, Clock::time_point now = Clock::now());
  // The write that Claim allowed failed: the next right password writes the pair.
  void Failed(const std::string& key);
  // Pairs held.
  std::size_t Size() const;

 private:
  const Clock::duration every_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> written_;  // GUARDED_BY(mutex_)
};

}  // namespace talvex::core
