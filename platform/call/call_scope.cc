/*
 * Keeps, per thread, whom the running work is for: its holder, its client socket, whether it is a
 * registered client's call, its statement bound and the innermost scope's record of what it holds
 * until its end. Each Scope swaps its values in and puts the outer ones back, so scopes nest and
 * must end in reverse order on their thread. Charges and end-of-call tasks noted through that
 * record go back or run as the scope ends.
 */
#include "platform/call/call_scope.h"

#include <optional>
#include <utility>

namespace talvex::call {
namespace {

struct Current {
  std::shared_ptr<Holder> holder;
  int client_socket = -1;
  bool client_call = false;
  StatementBound bound;
  internal::HeldUntilEnd* until_end = nullptr;  // the innermost scope's
};

thread_local Current t_current;

// The charge the innermost scope holds until it ends for its holder; null outside a scope.
Charge* UntilCallEnds() {
  if (t_current.until_end == nullptr) return nullptr;
  std::optional<Charge>& taken = t_current.until_end->taken;
  // Made at first use and charged to the scope's holder; later bytes add to the same charge.
  if (!taken) taken.emplace(t_current.holder);
  return &*taken;
}

}  // namespace

const std::shared_ptr<Holder>& CurrentHolder() { return t_current.holder; }
int CurrentClientSocket() { return t_current.client_socket; }
bool InClientCall() { return t_current.client_call; }
const StatementBound& CurrentStatementBound() { return t_current.bound; }

Refusal HoldUntilCallEnds(std::int64_t bytes) {
  Charge* held = UntilCallEnds();
  return held == nullptr ? Refusal::kNone : held->TryAdd(bytes);
}

void HoldUntilCallEnds(Charge& charge) {
  Charge* held = UntilCallEnds();
  if (held == nullptr) return;
  // With the same holder the bytes are merged without a refusal, since the counters already hold
  // them; otherwise the charge is kept apart, still counted for its own holder.
  if (charge.holder() == held->holder()) {
    held->TakeOver(charge);
  } else {
    t_current.until_end->handed.push_back(std::move(charge));
  }
}

void AtCallEnd(const std::shared_ptr<CallEndTask>& task) {
  if ((!t_current.client_call && t_current.holder == nullptr) || t_current.until_end == nullptr) return;
  std::vector<std::weak_ptr<CallEndTask>>& noted = t_current.until_end->at_end;
  for (const std::weak_ptr<CallEndTask>& n : noted) {
    // If neither is ordered before the other by owner, this is the same task already noted, so it
    // is not added again.
    if (!n.owner_before(task) && !task.owner_before(n)) return;
  }
  noted.push_back(task);
}

void EndUsersWork() {
  if (t_current.until_end == nullptr) return;
  // The list is emptied before the tasks run, so a second call runs nothing again and tasks noted
  // later wait for the scope's end.
  std::vector<std::weak_ptr<CallEndTask>> noted = std::exchange(t_current.until_end->at_end, {});
  for (const std::weak_ptr<CallEndTask>& task : noted) {
    if (const std::shared_ptr<CallEndTask> alive = task.lock()) alive->CallEnded();
  }
}

Scope::Scope(std::shared_ptr<Holder> holder, int client_socket, bool client_call, StatementBound bound)
    : holder_(std::exchange(t_current.holder, std::move(holder))),
      client_socket_(std::exchange(t_current.client_socket, client_socket)),
      client_call_(std::exchange(t_current.client_call, client_call)),
      bound_(std::exchange(t_current.bound, bound)),
      until_end_slot_(std::exchange(t_current.until_end, &until_end_)) {}

// Tasks run while this scope is still the thread's. Its held charges go back only after this body,
// when until_end_ is destroyed.
Scope::~Scope() {
  EndUsersWork();
  t_current.holder = std::move(holder_);
  t_current.client_socket = client_socket_;
  t_current.client_call = client_call_;
  t_current.bound = bound_;
  t_current.until_end = until_end_slot_;
}

}  // namespace talvex::call
