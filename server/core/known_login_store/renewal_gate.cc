/*
 * Claim checks each pair's last allowed write time in one mutex-guarded map; Failed erases a pair
 * so that its next Claim passes again.
 */
#include "server/core/known_login_store/renewal_gate.h"

namespace talvex::core {

bool RenewalGate::Claim(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (const auto found = written_.find(key); found != written_.end()) {
    if (now - found->second < every_) return false;
    found->second = now;
    return true;
  }
  if (written_.size() >= capacity_) {
    // When the map is full, only pairs written a period ago or more are dropped; if none are, the
    // new pair is allowed but not kept.
    std::erase_if(written_, [&](const auto& pair) { return now - pair.second >= every_; });
  }
  if (written_.size() < capacity_) written_.emplace(key, now);
  return true;
}

void RenewalGate::Failed(const std::string& key) {
  std::lock_guard lock(mutex_);
  written_.erase(key);
}

std::size_t RenewalGate::Size() const {
  std::lock_guard lock(mutex_);
  return written_.size();
}

}  // namespace talvex::core
