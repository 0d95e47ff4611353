/*
 * Remembers, per login key, up to kAddressesPerLogin addresses with the time of the last right
 * password from each, in one map under a mutex with a running pair count. Remember and Restore
 * both go through Enter, which updates, replaces or adds a pair and makes room at capacity. Known
 * answers against the keep time read at that moment, and Sweep drops expired pairs through
 * ForgetOld.
 */
#include "server/core/login_throttle/known_logins.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>

namespace talvex::core {

KnownLogins::KnownLogins(Seams seams, std::size_t capacity)
    : seams_(std::move(seams)), capacity_(std::max<std::size_t>(capacity, 1)) {}

void KnownLogins::Remember(const std::string& login, const std::string& address) {
  const std::chrono::seconds keep = seams_.keep();
  // A keep of zero or less turns remembering off, and Known then answers false.
  if (keep <= std::chrono::seconds::zero()) return;
  const Clock::time_point now = seams_.now();
  std::lock_guard lock(mutex_);
  Enter(login, address, now, now, keep);
}

void KnownLogins::Restore(const std::string& login, const std::string& address, std::chrono::seconds ago) {
  const std::chrono::seconds keep = seams_.keep();
  // A success at least keep ago would already be expired, so it is not entered.
  if (keep <= std::chrono::seconds::zero() || ago >= keep) return;
  const Clock::time_point now = seams_.now();
  std::lock_guard lock(mutex_);
  // A negative ago is taken as now.
  Enter(login, address, now - std::max(ago, std::chrono::seconds::zero()), now, keep);
}

void KnownLogins::Enter(const std::string& login, const std::string& address, Clock::time_point at,
                        Clock::time_point now, std::chrono::seconds keep) {
  // Known cuts login and address the same way, so long keys still match.
  const std::string key = login.substr(0, kMaxKeyBytes);
  const std::string where = address.substr(0, kMaxKeyBytes);
  auto it = logins_.find(key);
  if (it != logins_.end()) {
    auto same = std::find_if(it->second.begin(), it->second.end(), [&](const Seen& s) { return s.address == where; });
    if (same != it->second.end()) {
      // A known pair keeps its later time, so restoring an older success never shortens it.
      same->at = std::max(same->at, at);
      return;
    }
    if (it->second.size() >= kAddressesPerLogin) {  // the login's oldest address gives way
      auto oldest = std::min_element(it->second.begin(), it->second.end(),
                                     [](const Seen& a, const Seen& b) { return a.at < b.at; });
      // A time older than every kept one is dropped, and the pair count stays the same.
      if (oldest->at < at) *oldest = Seen{where, at};
      return;
    }
  }
  if (pairs_ >= capacity_) {
    ForgetOld(now, keep);
    if (pairs_ >= capacity_) MakeRoom();
    // Either step may erase this login's entry, which would invalidate the iterator.
    it = logins_.find(key);  // either step may have forgotten it
  }
  if (it == logins_.end()) it = logins_.try_emplace(key).first;
  it->second.push_back(Seen{where, at});
  ++pairs_;
}

bool KnownLogins::Known(const std::string& login, const std::string& address) const {
  const std::chrono::seconds keep = seams_.keep();
  if (keep <= std::chrono::seconds::zero()) return false;
  const Clock::time_point now = seams_.now();
  const std::string where = address.substr(0, kMaxKeyBytes);
  std::lock_guard lock(mutex_);
  auto it = logins_.find(login.substr(0, kMaxKeyBytes));
  if (it == logins_.end()) return false;
  // Expired pairs not yet swept already answer false here.
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const Seen& s) { return s.address == where && now - s.at < keep; });
}

void KnownLogins::Sweep() {
  const std::chrono::seconds keep = seams_.keep();
  const Clock::time_point now = seams_.now();
  std::lock_guard lock(mutex_);
  ForgetOld(now, keep);
}

std::size_t KnownLogins::Size() const {
  std::lock_guard lock(mutex_);
  return pairs_;
}

void KnownLogins::ForgetOld(Clock::time_point now, std::chrono::seconds keep) {
  for (auto it = logins_.begin(); it != logins_.end();) {
    // erase_if returns how many pairs it removed, keeping pairs_ equal to the pairs stored.
    pairs_ -= std::erase_if(it->second, [&](const Seen& s) { return now - s.at >= keep; });
    it = it->second.empty() ? logins_.erase(it) : std::next(it);
  }
}

void KnownLogins::MakeRoom() {
  // An eighth at once, the oldest successes first, so that a run of new pairs pays for one
  // ordering per eighth.
  using Rank = std::tuple<Clock::time_point, std::string_view, std::string_view>;
  // The ranks view the map's keys and addresses and are copied into gone before anything is
  // erased.
  std::vector<Rank> all;
  all.reserve(pairs_);
  for (const auto& [login, seen] : logins_) {
    for (const Seen& s : seen) all.emplace_back(s.at, login, s.address);
  }
  // For example, capacity 10000 evicts the 1250 oldest pairs.
  const std::size_t evict = std::min(all.size(), std::max<std::size_t>(capacity_ / 8, 1));
  std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(evict), all.end());
  std::vector<std::pair<std::string, std::string>> gone;
  gone.reserve(evict);
  for (std::size_t i = 0; i < evict; ++i) gone.emplace_back(std::get<1>(all[i]), std::get<2>(all[i]));
  for (const auto& [login, address] : gone) {
    auto it = logins_.find(login);
    // Enter stores each address once per login, so this removes exactly the chosen pair.
    pairs_ -= std::erase_if(it->second, [&](const Seen& s) { return s.address == address; });
    if (it->second.empty()) logins_.erase(it);
  }
}

}  // namespace talvex::core
