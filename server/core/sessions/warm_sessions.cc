#include "server/core/sessions/warm_sessions.h"

#include <algorithm>
#include <exception>

#include "server/core/log/log_file.h"

namespace talvex::core {
namespace {

// A service that cannot be logged on to is tried again after this long, not in a loop.
constexpr auto kRetryAfterFailure = std::chrono::seconds(5);
// A new backend's start and warm-up slow every other backend and the server while they run
// (page-table work that the machine does one process at a time), so the logins that take
// sessions go first: a stock refills once no session was taken for this long, or at once when
// it is down to half.
constexpr auto kQuietBeforeRefill = std::chrono::milliseconds(150);

}  // namespace

WarmSessions::WarmSessions(std::size_t per_service, int threads, WarmUp warm_up)
    : per_service_(per_service), warm_up_(std::move(warm_up)) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Refill(); });
}

WarmSessions::~WarmSessions() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // The kept sessions log off as the stocks go.
}

void WarmSessions::KeepLocked(const TSConnect& service) {
  auto [it, made] = stocks_.try_emplace(service.Index);
  if (made) it->second.service = service;
}

void WarmSessions::Keep(const TSConnect& service) {
  {
    std::lock_guard lock(mutex_);
    KeepLocked(service);
  }
  wake_.notify_all();
}

std::shared_ptr<db::Session> WarmSessions::Take(const TSConnect& service) {
  for (;;) {
    std::unique_ptr<db::Session> session;
    {
      std::lock_guard lock(mutex_);
      KeepLocked(service);
      std::deque<std::unique_ptr<db::Session>>& ready = stocks_[service.Index].ready;
      if (!ready.empty()) {
        session = std::move(ready.front());
        ready.pop_front();
      }
      stocks_[service.Index].last_take = std::chrono::steady_clock::now();
    }
    wake_.notify_one();
    if (session == nullptr) return nullptr;
    // A backend ended while it waited here (a restart, an administrator's kill) fails its
    // probe: that session goes, and the next one is tried.
    if (session->CheckConnection(false) == db::ccOK) return std::shared_ptr<db::Session>(std::move(session));
  }
}

std::size_t WarmSessions::Ready(int conn_id) const {
  std::lock_guard lock(mutex_);
  auto it = stocks_.find(conn_id);
  return it == stocks_.end() ? 0 : it->second.ready.size();
}

WarmSessions::Stock* WarmSessions::ShortLocked(std::chrono::steady_clock::time_point& look_again) {
  const auto now = std::chrono::steady_clock::now();
  for (auto& [index, stock] : stocks_) {
    const std::size_t kept = stock.ready.size() + stock.making;
    if (kept >= per_service_ || stock.retry_after > now) continue;
    const auto quiet_from = stock.last_take + kQuietBeforeRefill;
    if (kept <= per_service_ / 2 || quiet_from <= now) return &stock;
    look_again = std::min(look_again, quiet_from);
  }
  return nullptr;
}

std::unique_ptr<db::Session> WarmSessions::Make(const TSConnect& service) const {
  auto session = std::make_unique<db::Session>();
  session->SetLogon(service.UserName, service.Password, service.ServiceName);
  session->LogOn();
  warm_up_(*session);
  return session;
}

void WarmSessions::Refill() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    // Woken by a Take or a new service; a stock waiting for quiet is looked at again when it
    // may have come, a service in its pause after a failure once a second.
    auto look_again = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    Stock* stock = ShortLocked(look_again);
    if (stock == nullptr) {
      wake_.wait_until(lock, look_again);
      continue;
    }
    ++stock->making;
    const TSConnect service = stock->service;
    lock.unlock();
    std::unique_ptr<db::Session> session;
    try {
      session = Make(service);
    } catch (const std::exception& e) {
      LogMessage("OSCM : Error during WarmSession() : " + service.Descr + " : " + e.what(), '?');
    }
    lock.lock();
    --stock->making;  // stocks are never removed: the pointer holds
    if (session != nullptr) {
      stock->ready.push_back(std::move(session));
    } else {
      stock->retry_after = std::chrono::steady_clock::now() + kRetryAfterFailure;
    }
  }
}

}  // namespace talvex::core
