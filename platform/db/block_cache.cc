#include "platform/db/block_cache.h"

namespace talvex::db::internal {

BlockFunction* BlockCache::Find(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  recent_.splice(recent_.begin(), recent_, it->second.recent);
  return &it->second.function;
}

BlockFunction& BlockCache::Add(const std::string& key, BlockFunction function, std::string* dropped) {
  dropped->clear();
  if (entries_.size() >= kMaxBlocks) {
    auto oldest = entries_.find(recent_.back());
    if (oldest->second.function.created) *dropped = oldest->second.function.name;
    entries_.erase(oldest);
    recent_.pop_back();
  }
  recent_.push_front(key);
  Entry& entry = entries_[key];
  entry.function = std::move(function);
  entry.recent = recent_.begin();
  return entry.function;
}

std::string BlockCache::NextName() { return "pg_temp.talvex_block_" + std::to_string(++next_id_); }

void BlockCache::Clear() {
  entries_.clear();
  recent_.clear();
  next_id_ = 0;
}

}  // namespace talvex::db::internal
