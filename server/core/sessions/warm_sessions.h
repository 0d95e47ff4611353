#pragma once
// WarmSessions: a few database sessions per service, logged on and warmed in the background,
// that the session manager hands to a new client's "Kernel" session. A new backend pays for
// its connection and for filling its catalog caches on its first statements (tens of
// milliseconds on a busy machine); a login that takes a warm session pays neither.
//
// A kept session is unnamed, unlabelled and holds no package state (the warm-up runs what a
// login runs, rolled back, and resets the package state); the caller names and labels it. A
// session is handed out once and never comes back: a client's session is never another's.
// Every hand-out probes the session first, so that one whose backend ended meanwhile is thrown
// away instead (the next one is tried).
//
// Refilling runs on threads of its own, once no session was taken for a moment or at once when
// a stock is down to half: logins coming one after another go first.
//
// Threads: Take is safe from any thread and never waits on the database but for its probe.
// The destructor stops the refilling threads and logs the kept sessions off.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/db/session.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

class WarmSessions {
 public:
  // Runs on a new session before it is kept; throws when the session is not fit to keep.
  using WarmUp = std::function<void(db::Session&)>;

  // Keeps up to `per_service` sessions for each service asked for, made by `threads` threads.
  WarmSessions(std::size_t per_service, int threads, WarmUp warm_up);
  ~WarmSessions();
  WarmSessions(const WarmSessions&) = delete;
  WarmSessions& operator=(const WarmSessions&) = delete;

  // Starts keeping sessions for the service (at once, before the first Take).
  void Keep(const TSConnect& service);
  // A warm session on the service that answered its probe, logged on with the service's
  // values; nullptr when none is ready (the caller logs on a new one). Keeps the service.
  std::shared_ptr<db::Session> Take(const TSConnect& service);
  // Sessions ready for the service now.
  std::size_t Ready(int conn_id) const;

 private:
  struct Stock {
    TSConnect service;
    std::deque<std::unique_ptr<db::Session>> ready;
    std::size_t making = 0;
    std::chrono::steady_clock::time_point retry_after{};
    std::chrono::steady_clock::time_point last_take{};
  };
  void KeepLocked(const TSConnect& service);
  void Refill();
  // REQUIRES: mutex_ held. A stock short of sessions that may be refilled now, or nullptr;
  // brings `look_again` forward to when a stock waiting for quiet may be refilled.
  Stock* ShortLocked(std::chrono::steady_clock::time_point& look_again);
  std::unique_ptr<db::Session> Make(const TSConnect& service) const;

  const std::size_t per_service_;
  const WarmUp warm_up_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, Stock> stocks_;  // GUARDED_BY(mutex_), by the service's Index
  bool stopping_ = false;        // GUARDED_BY(mutex_)
  std::vector<std::thread> threads_;
};

}  // namespace talvex::core
