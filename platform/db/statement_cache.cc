#include "platform/db/statement_cache.h"

namespace talvex::db::internal {

StatementCache::Plan StatementCache::Use(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= kMaxEntries || seen_once_bytes_ + key.size() > kMaxSeenOnceBytes) ForgetSeenOnce();
    entries_.emplace(key, Entry{});
    seen_once_bytes_ += key.size();
    return {};
  }
  Entry& entry = it->second;
  if (!entry.name.empty()) {
    recent_.splice(recent_.begin(), recent_, entry.recent);
    return {entry.name, false, {}};
  }
  Plan plan{"talvex_" + std::to_string(++next_id_), true, {}};
  if (recent_.size() >= kMaxPrepared) {
    Entry& oldest = entries_.at(recent_.back());
    plan.deallocate = oldest.name;
    oldest.name.clear();  // seen once again: its next use prepares it anew
    seen_once_bytes_ += recent_.back().size();
    recent_.pop_back();
  }
  return plan;
}

StatementCache::Plan StatementCache::PrepareNow(const std::string& key) {
  auto it = entries_.find(key);
  if (it != entries_.end() && !it->second.name.empty()) return {it->second.name, false, {}};
  if (it == entries_.end()) Use(key);  // known from now on, as after a first run
  return Use(key);
}

void StatementCache::Prepared(const std::string& key, const std::string& name) {
  // Forgotten while its round trip ran (a text after it in the same round trip made room):
  // known again, so that the prepared statement is used and in time deallocated.
  auto [it, added] = entries_.try_emplace(key);
  if (!added && it->second.name.empty()) seen_once_bytes_ -= key.size();
  it->second.name = name;
  recent_.push_front(key);
  it->second.recent = recent_.begin();
}

std::string StatementCache::Forget(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.name.empty()) return {};
  std::string name = std::move(it->second.name);
  recent_.erase(it->second.recent);
  entries_.erase(it);
  return name;
}

void StatementCache::Clear() {
  entries_.clear();
  recent_.clear();
  seen_once_bytes_ = 0;
}

void StatementCache::ForgetSeenOnce() {
  std::erase_if(entries_, [](const auto& entry) { return entry.second.name.empty(); });
  seen_once_bytes_ = 0;
}

}  // namespace talvex::db::internal
