#pragma once
// Private to the access layer: the user locks that end with the session's transaction.
//
// Oracle's dbms_lock can take a lock "release on commit": it ends at the session's next commit
// or rollback, yet dbms_lock.release ends it at once. PostgreSQL's transaction-level advisory
// locks cannot be released early and its session-level ones outlive the transaction, so
// schema/compat's dbms_lock takes session-level locks and announces each release-on-commit lock
// (and each release) to the client: an INFO message with SQLSTATE TL002 whose detail is the
// lock's two keys, the package's key space and the lock id. The session notes them here and
// has the package release the ones still held when it commits or rolls back
// (dbms_lock.release_transaction_locks$, from Session::Commit and Session::Rollback; a COMMIT or
// ROLLBACK sent as a statement's text does not). The advisory lock functions themselves are
// the schema owner's alone.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace talvex::db::internal {

inline constexpr char kTransactionLockSqlState[] = "TL002";
// The package's key space: the first key of every lock it announces.
inline constexpr int32_t kUserLockKeySpace = 1413762123;
// More locks than the package lets a session hold (100): announcements past it, which only
// SQL raising them on purpose sends, are not noted.
inline constexpr std::size_t kMaxNotedLocks = 1000;

class TransactionLocks {
 public:
  // Notes an announcement ("transaction lock taken" or "... released", detail "<key space>
  // <id>"); any other message, another key space, or a detail that is not two integers, is
  // ignored, and so is a lock taken past kMaxNotedLocks.
  void Note(std::string_view message, std::string_view detail);
  bool empty() const { return ids_.empty(); }
  // The statement that releases every noted lock (nothing to release is no error), and forgets
  // them. REQUIRES: !empty().
  std::string TakeReleaseStatement();
  // The connection ended, and its locks with it.
  void Clear() { ids_.clear(); }

 private:
  std::set<int32_t> ids_;
};

}  // namespace talvex::db::internal
