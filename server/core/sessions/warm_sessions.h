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
// Refilling runs on threads of its own, pays a new client's backend ahead of its login, and
// gives way to the logins: it starts a backend only while fewer than a few logins of the
// service wait for a backend of their own (those that found the stock empty, each counted
// while its Taken lives), and at most one every few milliseconds over all services. A burst
// of logins past the stock so logs its own backends on without refills beside them, and the
// stock fills again as the burst thins.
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
  // What Take hands out: a warm session, or none; then, until this goes, the login counts as
  // one waiting for a backend of its own (the caller logs one on).
  class Taken {
   public:
    Taken(Taken&& other) noexcept;
    Taken& operator=(Taken&&) = delete;
    ~Taken();
    std::shared_ptr<db::Session> session;

   private:
    friend class WarmSessions;
    Taken(std::shared_ptr<db::Session> warm, WarmSessions* waiting_on, int index);
    WarmSessions* waiting_on_;  // null: nothing counted
    int index_;
  };
  // A warm session on the service that answered its probe, logged on with the service's
  // values; none when none is ready. Keeps the service.
  Taken Take(const TSConnect& service);
  // Sessions ready for the service now.
  std::size_t Ready(int conn_id) const;

 private:
  struct Stock {
    TSConnect service;
    std::deque<std::unique_ptr<db::Session>> ready;
    std::size_t making = 0;
    std::size_t waiting = 0;  // logins logging on a backend of their own
    std::chrono::steady_clock::time_point retry_after{};
  };
  void KeepLocked(const TSConnect& service);
  void StopWaiting(int index);
  void Refill();
  // REQUIRES: mutex_ held. A stock short of sessions that may be refilled now, or nullptr;
  // brings `look_again` forward to when the rate allows the next start.
  Stock* ShortLocked(std::chrono::steady_clock::time_point& look_again);
  std::unique_ptr<db::Session> Make(const TSConnect& service) const;

  const std::size_t per_service_;
  const WarmUp warm_up_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, Stock> stocks_;  // GUARDED_BY(mutex_), by the service's Index
  bool stopping_ = false;        // GUARDED_BY(mutex_)
  // GUARDED_BY(mutex_): the earliest start of the next refill's backend.
  std::chrono::steady_clock::time_point next_start_{};
  std::vector<std::thread> threads_;
};

}  // namespace talvex::core
