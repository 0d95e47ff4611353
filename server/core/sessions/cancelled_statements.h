#pragma once
// CancelledStatements: the statements a watch of the clients' backends cancelled for what their
// backends held, by service and backend, with the looks since. A statement may catch its cancel
// and go on (PL/pgSQL handles query_canceled), keeping what its backend holds: kCancelRounds
// looks after the cancel, a backend still past its bound is ended instead (the lock watch's and
// the backend watch's ends, lock_watch.h and backend_watch.h). Each watch decides which cancels
// still count (the lock watch's while their transaction lasts, the backend watch's while their
// backend stays past a bound).
//
// Threads: the watch's thread's own.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace talvex::core {

// Looks a cancelled statement has to let its backend within its bounds before the backend is
// ended.
inline constexpr int kCancelRounds = 2;

// What a statement that caught its cancel fails with after the reason, its backend ended.
inline constexpr char kWentOnAfterCancel[] =
    "; its statement went on after it was cancelled, and its session was ended";

class CancelledStatements {
 public:
  // A cancel sent to service conn_id's backend `pid`, while its session's transaction is
  // `transaction` (its db::Session::TransactionMark).
  void Sent(int conn_id, int pid, std::uint64_t transaction = 0) { sent_[{conn_id, pid}] = {transaction, 0}; }
  // Whether a cancel sent to it still counts.
  bool Pending(int conn_id, int pid) const { return sent_.contains({conn_id, pid}); }
  // Whether kCancelRounds looks have passed since that cancel: its statement went on after it.
  bool WentOn(int conn_id, int pid) const {
    const auto sent = sent_.find({conn_id, pid});
    return sent != sent_.end() && sent->second.looks >= kCancelRounds;
  }
  void Forget(int conn_id, int pid) { sent_.erase({conn_id, pid}); }

  // A look at service conn_id: each of its cancels one look older.
  void Look(int conn_id);
  // Forgets service conn_id's cancels but those for which keep(pid, transaction) holds.
  void KeepOnly(int conn_id, const std::function<bool(int pid, std::uint64_t transaction)>& keep);

 private:
  struct Cancel {
    std::uint64_t transaction;
    int looks;  // since the cancel
  };
  std::map<std::pair<int, int>, Cancel> sent_;  // by service and backend
};

}  // namespace talvex::core
