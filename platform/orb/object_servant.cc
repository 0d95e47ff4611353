#include "platform/orb/object_servant.h"

#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/call/call_scope.h"
#include "platform/orb/bounded_reader.h"
#include "platform/orb/broker.h"
#include "platform/orb/caller.h"
#include "platform/orb/errors.h"
#include "platform/orb/marshal.h"

namespace talvex::orb {
namespace {

std::chrono::steady_clock::rep Ticks(std::chrono::steady_clock::time_point t) {
  return t.time_since_epoch().count();
}

// The server side of one call: the handler's own variables live in slots_.
class ServerCall final : public omniCallDescriptor {
 public:
  ServerCall(ObjectServant& servant, const Operation& op)
      : omniCallDescriptor(&ServerCall::Upcall, op.name, std::strlen(op.name) + 1, false, nullptr,
                           0, true),
        servant_(servant),
        op_(op) {
    InitSlots(op, slots_.data());
  }

  void unmarshalArguments(cdrStream& in) override {
    // No client registered through the object: it needs no large argument. A registered
    // client's values are charged to its memory share as their lengths are read.
    const bool registered = servant_.EverRegistered();
    RequestBudget budget(registered ? 0 : UnregisteredRequestLimit(), registered ? &memory_ : nullptr);
    ReadArguments(in, op_, slots_.data());
  }
  void marshalReturnedValues(cdrStream& out) override { WriteResults(out, op_, slots_.data()); }

 private:
  static void Upcall(omniCallDescriptor* descriptor, omniServant*) {
    auto* call = static_cast<ServerCall*>(descriptor);
    call->servant_.Run(call->op_, call->slots_.data());
  }

  ObjectServant& servant_;
  const Operation& op_;
  call::Charge memory_;  // what the request's values hold, until the call ends (the thread's holder)
  std::array<Value, kMaxParams + 1> slots_;
};

std::atomic<std::uint64_t> calls_dispatched{0};

}  // namespace

std::uint64_t CallsDispatched() { return calls_dispatched.load(std::memory_order_relaxed); }

ObjectServant::ObjectServant(const InterfaceDecl& decl, std::unique_ptr<RemoteObject> object)
    : decl_(decl),
      object_(std::move(object)),
      last_call_end_(Ticks(std::chrono::steady_clock::now())) {}

ObjectServant::~ObjectServant() = default;

CORBA::Boolean ObjectServant::_dispatch(omniCallHandle& handle) {
  const char* name = handle.operation_name();
  const Operation* op = FindOperation(decl_, std::string_view(name, std::strlen(name)));
  if (op == nullptr) return false;
  calls_dispatched.fetch_add(1, std::memory_order_relaxed);
  // Whose call it is, from its arguments on: a registered client's takes its memory share and
  // its statements end when the client's connection closes.
  std::shared_ptr<call::Holder> holder = object_->MemoryHolder();
  const bool client_call = holder != nullptr;
  call::Scope scope(std::move(holder), CallerSocket(handle), client_call);
  ServerCall call(*this, *op);
  CallerScope caller(handle.peeraddress());
  handle.upcall(this, call);
  return true;
}

void* ObjectServant::_ptrToInterface(const char* repository_id) {
  if (std::strcmp(repository_id, decl_.repository_id) == 0) return this;
  return omniServant::_ptrToInterface(repository_id);
}

const char* ObjectServant::_mostDerivedRepoId() { return decl_.repository_id; }

void ObjectServant::Run(const Operation& op, Value* slots) {
  std::unique_lock lock(call_mutex_, std::defer_lock);
  if (!op.cancels_running) {
    lock.lock();
  } else {
    // Asked again while the lock stays taken: the running call may start another statement
    // after the first was cancelled.
    while (!lock.try_lock()) {
      object_->CancelRunning();
      if (lock.try_lock_for(std::chrono::milliseconds(200))) break;
    }
  }
  struct MarkEnd {
    std::atomic<std::chrono::steady_clock::rep>& last;
    ~MarkEnd() { last = Ticks(std::chrono::steady_clock::now()); }
  } mark_end{last_call_end_};
  try {
    op.invoke(*object_, slots);
  } catch (const NotImplemented&) {
    throw CORBA::NO_IMPLEMENT(0, CORBA::COMPLETED_NO);
  } catch (const CORBA::Exception&) {
    throw;
  } catch (...) {
    // The implementation's failure (its negative HRESULT): the call fails without results.
    throw CORBA::UNKNOWN(0, CORBA::COMPLETED_MAYBE);
  }
}

bool ObjectServant::MayRelease(const ReleasePolicy& policy, std::chrono::steady_clock::time_point now,
                               const std::function<bool()>& creator_connected) {
  std::unique_lock lock(call_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  auto idle = now - std::chrono::steady_clock::time_point(
                        std::chrono::steady_clock::duration(last_call_end_.load()));
  return policy.MayRelease(*object_, idle, creator_connected);
}

}  // namespace talvex::orb
