#include "server/core/sessions/warm_sessions.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "server/core/log/log_file.h"

namespace talvex::core {
namespace {

// A service that cannot be logged on to is tried again after this long, not in a loop.
constexpr auto kRetryAfterFailure = std::chrono::seconds(5);
// A new backend's start and warm-up slow every other backend and the server while they run
// (its start alone takes milliseconds of the machine's CPU), so a refill gives way to the
// logins: it starts none while this many logins wait for a backend of their own, and at most
// one per spacing.
constexpr std::size_t kFewWaiting = 3;
constexpr auto kRefillSpacing = std::chrono::milliseconds(10);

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

WarmSessions::Taken::Taken(std::shared_ptr<db::Session> warm, WarmSessions* waiting_on, int index)
    : session(std::move(warm)), waiting_on_(waiting_on), index_(index) {}

WarmSessions::Taken::Taken(Taken&& other) noexcept
    : session(std::move(other.session)),
      waiting_on_(std::exchange(other.waiting_on_, nullptr)),
      index_(other.index_) {}

WarmSessions::Taken::~Taken() {
  if (waiting_on_ != nullptr) waiting_on_->StopWaiting(index_);
}

void WarmSessions::StopWaiting(int index) {
  {
    std::lock_guard lock(mutex_);
    --stocks_[index].waiting;
  }
  wake_.notify_one();
}

WarmSessions::Taken WarmSessions::Take(const TSConnect& service) {
  for (;;) {
    std::unique_ptr<db::Session> session;
    {
      std::lock_guard lock(mutex_);
      KeepLocked(service);
      Stock& stock = stocks_[service.Index];
      if (stock.ready.empty()) {
        ++stock.waiting;
        return Taken(nullptr, this, service.Index);
      }
      session = std::move(stock.ready.front());
      stock.ready.pop_front();
    }
    wake_.notify_one();
    // A backend ended while it waited here (a restart, an administrator's kill) fails its
    // probe: that session goes, and the next one is tried.
    if (session->CheckConnection(false) == db::ccOK) return Taken(std::move(session), nullptr, service.Index);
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
    if (kept >= per_service_ || stock.retry_after > now || stock.waiting >= kFewWaiting) continue;
    if (next_start_ <= now) return &stock;
    look_again = std::min(look_again, next_start_);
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
    // Woken by a Take, a login's own backend logged on or a new service; a stock held back by
    // the rate is looked at again when it allows, a service in its pause after a failure once
    // a second.
    auto look_again = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    Stock* stock = ShortLocked(look_again);
    if (stock == nullptr) {
      wake_.wait_until(lock, look_again);
      continue;
    }
    ++stock->making;
    next_start_ = std::chrono::steady_clock::now() + kRefillSpacing;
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
