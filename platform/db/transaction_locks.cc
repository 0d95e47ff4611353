/*
 * Keeps the set of user-lock ids that were announced as taken and not yet released, and turns that
 * set into a single release call. Note parses each announcement's detail with ParseKey.
 * TakeReleaseStatement empties the set, so a noted lock is asked to be released only once.
 */
#include "platform/db/transaction_locks.h"

#include <charconv>

namespace talvex::db::internal {
namespace {

// Reads a leading int32 and drops it from `text`. On failure `text` is left unchanged, and
// from_chars skips no leading spaces.
bool ParseKey(std::string_view& text, int32_t& key) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

}  // namespace

void TransactionLocks::Note(std::string_view message, std::string_view detail) {
  int32_t key_space = 0, id = 0;
  // The detail must be exactly two integers with one space between them: "<key space> 7" passes,
  // but two spaces or any trailing character does not.
  if (!ParseKey(detail, key_space) || detail.empty() || detail.front() != ' ') return;
  detail.remove_prefix(1);
  if (!ParseKey(detail, id) || !detail.empty() || key_space != kUserLockKeySpace) return;
  if (message == "transaction lock taken") {
    if (ids_.size() < kMaxNotedLocks) ids_.insert(id);
  } else if (message == "transaction lock released") {
    ids_.erase(id);
  }
}

std::string TransactionLocks::TakeReleaseStatement() {
  // The ids are integers parsed above: nothing else reaches the text.
  std::string sql = "SELECT dbms_lock.release_transaction_locks$('{";
  for (const int32_t id : ids_) {
    // A comma goes before each id but the first, in the set's ascending order: ids 9 and 3 give
    // '{3,9}'.
    if (sql.back() != '{') sql += ',';
    sql += std::to_string(id);
  }
  sql += "}'::integer[])";
  ids_.clear();
  return sql;
}

}  // namespace talvex::db::internal
