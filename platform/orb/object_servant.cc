#include "platform/orb/object_servant.h"

#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "platform/call/call_scope.h"
#include "platform/orb/bounded_reader.h"
#include "platform/orb/broker.h"
#include "platform/orb/call_admission.h"
#include "platform/orb/caller.h"
#include "platform/orb/errors.h"
#include "platform/orb/marshal.h"
#include "platform/orb/refusals.h"

namespace talvex::orb {
namespace {

std::chrono::steady_clock::rep Ticks(std::chrono::steady_clock::time_point t) {
  return t.time_since_epoch().count();
}

// The object's one exclusive call, from before its arguments are read until its method has
// returned: taken by compare-and-swap, so that two coming together cannot both have it. It
// goes before the reply is written, so that a client's next call, made once the reply came,
// never finds it still taken.
class ExclusiveClaim {
 public:
  explicit ExclusiveClaim(std::atomic<const char*>& slot) : slot_(slot) {}
  ~ExclusiveClaim() { Release(); }
  ExclusiveClaim(const ExclusiveClaim&) = delete;
  ExclusiveClaim& operator=(const ExclusiveClaim&) = delete;

  // False while another call holds it; `running` then names that call's operation.
  bool Take(const char* operation, const char*& running) {
    const char* none = nullptr;
    if (!slot_.compare_exchange_strong(none, operation)) {
      running = none;
      return false;
    }
    taken_ = true;
    return true;
  }
  void Release() {
    if (taken_) slot_ = nullptr;
    taken_ = false;
  }

 private:
  std::atomic<const char*>& slot_;
  bool taken_ = false;
};

// The server side of one call: the handler's own variables live in slots_.
class ServerCall final : public omniCallDescriptor {
 public:
  ServerCall(ObjectServant& servant, const Operation& op, ExclusiveClaim& exclusive)
      : omniCallDescriptor(&ServerCall::Upcall, op.name, std::strlen(op.name) + 1, false, nullptr,
                           0, true),
        servant_(servant),
        op_(op),
        exclusive_(exclusive) {
    InitSlots(op, slots_.data());
  }

  void unmarshalArguments(cdrStream& in) override {
    // No client registered through the object: it needs no large argument. A registered
    // client's values are charged to its memory share as their lengths are read.
    const bool registered = servant_.EverRegistered();
    RequestBudget budget(registered ? 0 : UnregisteredRequestLimit(), registered ? &memory_ : nullptr);
    try {
      ReadArguments(in, op_, slots_.data());
    } catch (const CORBA::SystemException&) {
      DropRest(in);  // a value past its cap or budget: the rest is waited for within the places
      throw;
    }
  }
  void marshalReturnedValues(cdrStream& out) override { WriteResults(out, op_, slots_.data()); }

 private:
  static void Upcall(omniCallDescriptor* descriptor, omniServant*) {
    auto* call = static_cast<ServerCall*>(descriptor);
    call->servant_.Run(call->op_, call->slots_.data());
    call->exclusive_.Release();  // before the reply (a failure lets go as it unwinds)
  }

  ObjectServant& servant_;
  const Operation& op_;
  ExclusiveClaim& exclusive_;
  call::Charge memory_;  // what the request's values hold, until the call ends (the thread's holder)
  std::array<Value, kMaxParams + 1> slots_;
};

std::atomic<std::uint64_t> calls_dispatched{0};

// Counts a call under way for as long as it lives (null: nothing).
class InFlight {
 public:
  explicit InFlight(std::atomic<int>* count) : count_(count) {
    if (count_ != nullptr) ++*count_;
  }
  ~InFlight() {
    if (count_ != nullptr) --*count_;
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::atomic<int>* count_;
};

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
  const char* peer = handle.peeraddress();
  std::shared_ptr<call::Holder> holder = object_->MemoryHolder();

  // Admitted or refused before anything of the arguments is read (refusals.h): a refusal
  // holds neither a thread nor memory.
  const std::string host = HostOfAddress(peer != nullptr ? peer : "");
  ExclusiveClaim exclusive(exclusive_);
  if (const char* running = nullptr;
      op->concurrency == Concurrency::kExclusive && !exclusive.Take(op->name, running)) {
    RefuseBusyObject(handle, this, op->name, running, CallerOf(holder.get(), host));
  }
  InFlight beside(op->concurrency == Concurrency::kBeside ? &beside_in_flight_ : nullptr);
  // A registered client's calls count against its contact's bound, keep-alives and
  // disconnections apart; before a registration, the requests count against their host's.
  ContactPlace contact_place;
  HostPlace host_place;
  const call::CallKind kind = op->concurrency == Concurrency::kExclusive ? call::CallKind::kOrdinary
                                                                         : call::CallKind::kUpkeep;
  if (holder != nullptr && !contact_place.Take(holder, kind)) {
    RefuseContactCall(handle, this, op->name, *holder, kind, CallerOf(holder.get(), host));
  }
  if (!object_->EverRegistered() && !host_place.Take(host)) {
    RefuseHostRequest(handle, this, op->name, host);
  }

  // Whose call it is, from its arguments on: a registered client's takes its memory share and
  // its statements end when the client's connection closes.
  const bool client_call = holder != nullptr;
  call::Scope scope(std::move(holder), CallerSocket(handle), client_call);
  ServerCall call(*this, *op, exclusive);
  CallerScope caller(peer);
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
  switch (op.concurrency) {
    case Concurrency::kExclusive:
      lock.lock();  // waits behind a disconnection under way alone
      break;
    case Concurrency::kCancelsRunning:
      // Asked again while the lock stays taken: the running call may start another statement
      // after the first was cancelled.
      while (!lock.try_lock()) {
        object_->CancelRunning();
        if (lock.try_lock_for(std::chrono::milliseconds(200))) break;
      }
      break;
    case Concurrency::kBeside:
      break;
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
  if (exclusive_.load() != nullptr || beside_in_flight_.load() != 0) return false;
  std::unique_lock lock(call_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  auto idle = now - std::chrono::steady_clock::time_point(
                        std::chrono::steady_clock::duration(last_call_end_.load()));
  return policy.MayRelease(*object_, idle, creator_connected);
}

}  // namespace talvex::orb
