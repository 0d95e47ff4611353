#pragma once
// Whom the work on a thread is for: set by the broker for the length of each call (the memory
// holder of the object's client, the client's connection) and by the report jobs' workers for
// the length of a job (the job's user), read by the layers below (charges, statements).
#include <cstdint>
#include <memory>
#include <optional>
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

// Charges `bytes` that the thread's call holds until it ends (its reply's values, which the
// broker writes once the call returns) to the call's holder and the total. Outside a scope it
// takes nothing (work of no call). The caller answers a refusal.
Refusal HoldUntilCallEnds(std::int64_t bytes);
// The same for what `charge` holds (the bytes a reply's value was made of, already taken), which
// is left holding nothing: never refused, never counted twice, and kept for its own holder.
// Outside a scope `charge` keeps them.
void HoldUntilCallEnds(Charge& charge);

namespace internal {

// What a scope holds until it ends.
struct HeldUntilEnd {
  std::optional<Charge> taken;  // HoldUntilCallEnds(bytes)'s, made at its first use
  std::vector<Charge> handed;   // charges of other holders handed over
};

}  // namespace internal

// Sets the thread's call until destroyed; scopes nest (the outer one comes back).
class Scope {
 public:
  // `client_call`: a registered client's call.
  Scope(std::shared_ptr<Holder> holder, int client_socket, bool client_call);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::shared_ptr<Holder> holder_;
  int client_socket_;
  bool client_call_;
  internal::HeldUntilEnd* until_end_slot_;  // the outer scope's
  internal::HeldUntilEnd until_end_;
};

}  // namespace talvex::call
