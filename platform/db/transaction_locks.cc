#include "platform/db/transaction_locks.h"

#include <charconv>

namespace talvex::db::internal {
namespace {

bool ParseKey(std::string_view& text, int32_t& key) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

}  // namespace

void TransactionLocks::Note(std::string_view message, std::string_view detail) {
  std::pair<int32_t, int32_t> keys;
  if (!ParseKey(detail, keys.first) || detail.empty() || detail.front() != ' ') return;
  detail.remove_prefix(1);
  if (!ParseKey(detail, keys.second) || !detail.empty()) return;
  if (message == "transaction lock taken") {
    keys_.insert(keys);
  } else if (message == "transaction lock released") {
    keys_.erase(keys);
  }
}

std::string TransactionLocks::TakeReleaseStatement() {
  // The keys are integers parsed above: nothing else reaches the text.
  std::string sql = "SELECT ";
  for (const auto& [first, second] : keys_) {
    if (sql.size() > 7) sql += ", ";
    sql += "pg_advisory_unlock(" + std::to_string(first) + ", " + std::to_string(second) + ")";
  }
  keys_.clear();
  return sql;
}

}  // namespace talvex::db::internal
