#pragma once
// Private to the access layer: the user locks that end with the session's transaction.
//
// Oracle's dbms_lock can take a lock "release on commit": it ends at the session's next commit
// or rollback, yet dbms_lock.release ends it at once. PostgreSQL's transaction-level advisory
// locks cannot be released early and its session-level ones outlive the transaction, so
// schema/compat's dbms_lock takes session-level locks and announces each release-on-commit lock
// (and each release) to the client: an INFO message with SQLSTATE TL002 whose detail is the
// lock's two keys. The session notes them here and releases the ones still held when it
// commits or rolls back (Session::Commit, Session::Rollback; a COMMIT or ROLLBACK sent as a
// statement's text does not).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace talvex::db::internal {

inline constexpr char kTransactionLockSqlState[] = "TL002";

class TransactionLocks {
 public:
  // Notes an announcement ("transaction lock taken" or "... released", detail "<key1> <key2>");
  // any other message, or a detail that is not two integers, is ignored.
  void Note(std::string_view message, std::string_view detail);
  bool empty() const { return keys_.empty(); }
  // The statement that releases every noted lock (nothing to release is no error), and forgets
  // them. REQUIRES: !empty().
  std::string TakeReleaseStatement();
  // The connection ended, and its locks with it.
  void Clear() { keys_.clear(); }

 private:
  std::set<std::pair<int32_t, int32_t>> keys_;
};

}  // namespace talvex::db::internal
