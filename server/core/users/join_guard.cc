#include "server/core/users/join_guard.h"

#include <algorithm>

#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {

bool RefusalThrottle::Blocked(const std::string& host, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = hosts_.find(host);
  return it != hosts_.end() && now < it->second.blocked_until;
}

bool RefusalThrottle::NoteRefusal(const std::string& host, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Prune(now);
  HostRecord& record = hosts_[host];
  std::erase_if(record.refusals, [&](Clock::time_point t) { return now - t >= kWindow; });
  record.refusals.push_back(now);
  if (static_cast<int>(record.refusals.size()) < kRefusals) return false;
  record.refusals.clear();
  record.blocked_until = now + kBlock;
  return true;
}

void RefusalThrottle::Prune(Clock::time_point now) {
  if (now < next_prune_) return;
  next_prune_ = now + kWindow;
  std::erase_if(hosts_, [&](const auto& entry) {
    const HostRecord& record = entry.second;
    return now >= record.blocked_until &&
           std::all_of(record.refusals.begin(), record.refusals.end(),
                       [&](Clock::time_point t) { return now - t >= kWindow; });
  });
}

JoinVerdict CheckJoin(TUsers& users, int number, int32_t user_id, const std::string& caller_host) {
  static RefusalThrottle throttle;
  const auto now = RefusalThrottle::Clock::now();
  if (throttle.Blocked(caller_host, now)) return JoinVerdict::kBlocked;
  if (users.RegisteredFrom(number, user_id, caller_host)) return JoinVerdict::kJoin;
  if (throttle.NoteRefusal(caller_host, now)) {
    LogMessage("Адрес " + (caller_host.empty() ? std::string("(неизвестен)") : caller_host) +
                   ": " + std::to_string(RefusalThrottle::kRefusals) +
                   " отказов в присоединении к регистрации за минуту. Присоединение с этого "
                   "адреса отклоняется без проверки в течение минуты.",
               '!');
  }
  return JoinVerdict::kRefused;
}

}  // namespace talvex::core
