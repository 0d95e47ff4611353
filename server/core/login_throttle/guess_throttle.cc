#include "server/core/login_throttle/login_throttle.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <utility>

#include "server/core/log/log_file.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

LoginThrottle::Attempt::Attempt(LoginThrottle* throttle, std::string key, bool admitted)
    : throttle_(admitted ? throttle : nullptr), key_(std::move(key)), admitted_(admitted) {}

LoginThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)),
      key_(std::move(other.key_)),
      admitted_(other.admitted_) {}

LoginThrottle::Attempt::~Attempt() { End(false, false); }

void LoginThrottle::Attempt::Failed() { End(true, false); }

void LoginThrottle::Attempt::Succeeded() { End(false, true); }

void LoginThrottle::Attempt::End(bool failed, bool succeeded) {
  if (LoginThrottle* throttle = std::exchange(throttle_, nullptr)) {
    throttle->EndAttempt(key_, failed, succeeded);
  }
}

LoginThrottle::LoginThrottle(Seams seams, std::size_t capacity)
    : seams_(std::move(seams)), capacity_(std::max<std::size_t>(capacity, 1)) {}

LoginThrottle::Clock::duration LoginThrottle::Delay(const Record& record,
                                                    const LoginLimits& limits) {
  // first_delay doubled (strikes - 1) times, at most max_delay; no doubling past it.
  std::chrono::seconds delay = std::min(limits.first_delay, limits.max_delay);
  for (int i = 1; i < record.strikes && delay < limits.max_delay; ++i) {
    delay = std::min(delay * 2, limits.max_delay);
  }
  return delay;
}

bool LoginThrottle::Delayed(const Record& record, Clock::time_point now,
                            const LoginLimits& limits) {
  return record.strikes > 0 && now < record.last_failure + Delay(record, limits);
}

bool LoginThrottle::Settle(Record& record, Clock::time_point now, const LoginLimits& limits) {
  // A login quiet for a window after its delay starts afresh.
  if (record.strikes > 0 && now >= record.last_failure + Delay(record, limits) + limits.window) {
    record.strikes = 0;
  }
  std::erase_if(record.recent, [&](Clock::time_point t) { return now - t >= limits.window; });
  return record.strikes == 0 && record.recent.empty() && record.checking == 0 &&
         record.refused == 0;
}

void LoginThrottle::TakeRefusalLine(Record& record, Lines& lines) {
  if (record.refused == 0) return;
  const auto span =
      std::chrono::ceil<std::chrono::seconds>(record.last_refused - record.first_refused);
  lines.push_back("Пользователь : " + record.shown +
                  ". Попыток входа, отклоненных без проверки пароля после неверных паролей: " +
                  std::to_string(record.refused) + " за " + std::to_string(span.count()) + " с.");
  record.refused = 0;
}

LoginThrottle::Attempt LoginThrottle::Begin(const std::string& key, const std::string& shown) {
  const LoginLimits limits = seams_.limits();
  const Clock::time_point now = seams_.now();
  std::string bounded_key = key.substr(0, kMaxKeyBytes);
  Lines lines;
  bool admitted = false;
  {
    std::lock_guard lock(mutex_);
    auto it = records_.find(bounded_key);
    if (it == records_.end()) {
      if (records_.size() >= capacity_) MakeRoom(now, limits, lines);
      it = records_.try_emplace(bounded_key).first;
      it->second.shown = shown;
    }
    Record& record = it->second;
    record.last_seen = now;
    Settle(record, now, limits);
    // How many checks may run at once: as many wrong passwords as are left before a delay.
    int checks = 0;
    if (!Delayed(record, now, limits)) {
      checks = record.strikes > 0          ? 1
               : !record.recent.empty() ? std::max(1, limits.failures -
                                                          static_cast<int>(record.recent.size()))
                                           : INT32_MAX;
    }
    admitted = record.checking < checks;
    if (admitted) {
      TakeRefusalLine(record, lines);
      ++record.checking;
    } else {
      if (record.refused++ == 0) record.first_refused = now;
      record.last_refused = now;
    }
  }
  Write(lines);
  return Attempt(this, std::move(bounded_key), admitted);
}

void LoginThrottle::EndAttempt(const std::string& key, bool failed, bool succeeded) {
  const LoginLimits limits = seams_.limits();
  const Clock::time_point now = seams_.now();
  Lines lines;
  {
    std::lock_guard lock(mutex_);
    auto it = records_.find(key);
    if (it == records_.end()) return;  // not evicted while checking: cannot happen
    Record& record = it->second;
    --record.checking;
    if (succeeded) {
      TakeRefusalLine(record, lines);
      if (record.checking == 0) {
        records_.erase(it);
      } else {
        record.strikes = 0;
        record.recent.clear();
      }
    } else if (failed) {
      Settle(record, now, limits);
      record.last_failure = now;
      if (record.strikes > 0) {
        ++record.strikes;
      } else {
        record.recent.push_back(now);
        if (static_cast<int>(record.recent.size()) >= limits.failures) {
          record.strikes = 1;
          record.recent.clear();
        }
      }
    }
  }
  Write(lines);
}

void LoginThrottle::Sweep() {
  const LoginLimits limits = seams_.limits();
  const Clock::time_point now = seams_.now();
  Lines lines;
  {
    std::lock_guard lock(mutex_);
    SweepLocked(now, limits, lines);
  }
  Write(lines);
}

void LoginThrottle::SweepLocked(Clock::time_point now, const LoginLimits& limits, Lines& lines) {
  for (auto it = records_.begin(); it != records_.end();) {
    Record& record = it->second;
    if (!Delayed(record, now, limits)) TakeRefusalLine(record, lines);
    it = Settle(record, now, limits) ? records_.erase(it) : std::next(it);
  }
}

void LoginThrottle::MakeRoom(Clock::time_point now, const LoginLimits& limits, Lines& lines) {
  SweepLocked(now, limits, lines);
  if (records_.size() < capacity_) return;
  // An eighth at once, so that a flood of new logins pays for one ordering per eighth. Logins
  // without a delay go first (a flood of new names cannot push a delayed login out before
  // itself), the oldest first within each kind.
  using Rank = std::tuple<int, Clock::time_point, std::string_view>;
  std::vector<Rank> candidates;
  candidates.reserve(records_.size());
  for (const auto& [key, record] : records_) {
    if (record.checking > 0) continue;
    const int kind = record.strikes == 0 ? 0 : Delayed(record, now, limits) ? 2 : 1;
    candidates.emplace_back(kind, record.last_seen, key);
  }
  const std::size_t evict = std::min(candidates.size(), std::max<std::size_t>(capacity_ / 8, 1));
  std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(evict),
                   candidates.end());
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < evict; ++i) keys.emplace_back(std::get<2>(candidates[i]));
  for (const std::string& key : keys) {
    auto it = records_.find(key);
    TakeRefusalLine(it->second, lines);
    records_.erase(it);
  }
}

void LoginThrottle::Write(const Lines& lines) const {
  for (const std::string& line : lines) seams_.log(line);
}

std::size_t LoginThrottle::Size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

LoginLimits ReadLoginLimits() {
  return LoginLimits{.failures = ReadLoginFailures(),
                     .window = std::chrono::seconds(ReadLoginFailureSeconds()),
                     .first_delay = std::chrono::seconds(ReadLoginDelaySeconds()),
                     .max_delay = std::chrono::seconds(ReadMaxLoginDelaySeconds())};
}

LoginThrottle& ServerLoginThrottle() {
  static LoginThrottle throttle(LoginThrottle::Seams{
      .now = [] { return LoginThrottle::Clock::now(); },
      .limits = ReadLoginLimits,
      .log = [](const std::string& line) { LogMessage(line, '!'); },
  });
  return throttle;
}

}  // namespace talvex::core
