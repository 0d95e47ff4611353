#pragma once
// Whom the work on a thread is for: set by the broker for the length of each call (the memory
// holder of the object's client, the client's connection) and by the report jobs' workers for
// the length of a job (the job's user and how long its statements may run), read by the layers
// below (charges, statements).
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/call/call_memory.h"

namespace talvex::call {

// The holder of the thread's call; null outside a call, before a registration and for the
// server's own work.
const std::shared_ptr<Holder>& CurrentHolder();
// The socket of the connection that carries the thread's call, whose hang-up means that its
// client has gone; -1 outside a call or for a call made within the process.
int CurrentClientSocket();
// Whether the thread serves a registered client's call, whose statements run within the
// clients' time bound.
bool InClientCall();

// How long each statement of a scope's work may run, when the scope's opener bounds it itself
// (a report job: ReportJobSeconds); a registered client's call has the clients' bound of the
// access layer instead. The access layer applies it on the sessions that serve such work
// (db::Session::SetClientSession) and cancels a statement past it.
struct StatementBound {
  int seconds = 0;         // 0: none
  std::string_view whose;  // whose statements, for the refusal: "a report job's statement"
};
// The innermost scope's bound; none outside a scope.
const StatementBound& CurrentStatementBound();

// Charges `bytes` that the thread's call holds until it ends (its reply's values, which the
// broker writes once the call returns) to the call's holder and the total. Outside a scope it
// takes nothing (work of no call). The caller answers a refusal.
Refusal HoldUntilCallEnds(std::int64_t bytes);
// The same for what `charge` holds (the bytes a reply's value was made of, already taken), which
// is left holding nothing: never refused, never counted twice, and kept for its own holder.
// Outside a scope `charge` keeps them.
void HoldUntilCallEnds(Charge& charge);

// Work that a layer below the broker leaves for the end of a user's call (a registered
// client's, or a report job's: a scope with a holder): the access layer sets back, on the
// sessions where the call ran a user's text, what that text may have changed there for the
// work after it, another user's too (platform/db).
class CallEndTask {
 public:
  // Runs on the call's thread as its scope ends; must neither throw nor wait.
  virtual void CallEnded() noexcept = 0;

 protected:
  ~CallEndTask() = default;
};
// Notes `task` for the end of the thread's call when that is a user's (a registered client's
// call, or work whose scope has a holder: a report job); nothing otherwise (the server's own
// work). It runs once however often it was noted, and not at all when its owner has let it go
// by then.
void AtCallEnd(const std::shared_ptr<CallEndTask>& task);
// Runs the tasks noted so far for the end of the thread's call, now: its work is done and its
// reply is still to be sent, after which the client's next call may begin on another thread
// before the scope ends. What is noted later still runs as the scope ends.
void EndUsersWork();

namespace internal {

// What a scope holds until it ends.
struct HeldUntilEnd {
  std::optional<Charge> taken;  // HoldUntilCallEnds(bytes)'s, made at its first use
  std::vector<Charge> handed;   // charges of other holders handed over
  std::vector<std::weak_ptr<CallEndTask>> at_end;  // AtCallEnd's, in the order noted
};

}  // namespace internal

// Sets the thread's call until destroyed; scopes nest (the outer one comes back).
class Scope {
 public:
  // `client_call`: a registered client's call. `bound`: how long each of the work's statements
  // may run (`whose` must outlive the scope: a literal).
  Scope(std::shared_ptr<Holder> holder, int client_socket, bool client_call, StatementBound bound = {});
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::shared_ptr<Holder> holder_;
  int client_socket_;
  bool client_call_;
  StatementBound bound_;
  internal::HeldUntilEnd* until_end_slot_;  // the outer scope's
  internal::HeldUntilEnd until_end_;
};

}  // namespace talvex::call
