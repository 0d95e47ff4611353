#pragma once
// The rule of every road that joins a client's registration without a password: a plug-in's
// RegisterUserL and the other remote objects' RegisterUser. Both numbers a caller gives (user
// number, contact id) can be guessed, so what counts is where the caller is: the entry must be
// active, hold the contact id and have been registered by a kernel connection from the
// caller's host. A host refused five times within a minute is refused for a minute without
// looking at all (logged once), so guessing costs a minute per five tries.
//
// Threads: safe from any thread.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace talvex::core {

class TUsers;

enum class JoinVerdict {
  kJoin,     // the caller may join the registration
  kRefused,  // the entry is not the caller's to join (counted)
  kBlocked,  // the caller's host is blocked: nothing was looked at
};

// Counts refusals per host and blocks a host after too many.
class RefusalThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kRefusals = 5;  // within kWindow; the next attempt is blocked
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::chrono::seconds kBlock{60};

  // Whether the host is blocked at `now`.
  bool Blocked(const std::string& host, Clock::time_point now);
  // Counts a refusal of the host; true when it blocks the host from now on.
  bool NoteRefusal(const std::string& host, Clock::time_point now);

 private:
  struct HostRecord {
    std::vector<Clock::time_point> refusals;  // within the window, oldest first
    Clock::time_point blocked_until{};
  };
  // Forgets hosts with nothing left to remember, so that many callers cannot grow the map.
  void Prune(Clock::time_point now);

  std::mutex mutex_;
  std::map<std::string, HostRecord> hosts_;  // GUARDED_BY(mutex_)
  Clock::time_point next_prune_{};           // GUARDED_BY(mutex_)
};

// Applies the rule to the entry at `number` for `user_id` and the caller's host, with the
// server's one throttle. A refusal that blocks the host is logged ('!') here; the caller logs
// its own refusal line.
JoinVerdict CheckJoin(TUsers& users, int number, int32_t user_id, const std::string& caller_host);

}  // namespace talvex::core
