#include "platform/orb/object_servant.h"

#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "platform/call/call_scope.h"
#include "platform/orb/bounded_reader.h"
#include "platform/orb/broker.h"
#include "platform/orb/call_admission.h"
#include "platform/orb/caller.h"
#include "platform/orb/errors.h"
#include "platform/orb/marshal.h"
#include "platform/orb/message_progress.h"
#include "platform/orb/refusals.h"

namespace talvex::orb {
namespace {

std::chrono::steady_clock::rep Ticks(std::chrono::steady_clock::time_point t) {
  return t.time_since_epoch().count();
}

// The object's one exclusive call, from its admission until its method has returned: taken by
// compare-and-swap, so that two coming together cannot both have it. It goes before the reply
// is written, so that a client's next call, made once the reply came, never finds it still
// taken.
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

// A request's places: the object's exclusive call (but for an operation that runs beside), and
// its contact's calls in flight (a registered client's: keep-alives and disconnections apart)
// or its host's requests before registration. Held until destroyed, but the exclusive call.
class Admission {
 public:
  Admission(std::atomic<const char*>& exclusive, const void* object, const Operation& op,
            std::shared_ptr<call::Holder> holder, bool registered, std::string host)
      : exclusive_(exclusive),
        object_(object),
        op_(op),
        holder_(std::move(holder)),
        registered_(registered),
        host_(std::move(host)) {}

  // Takes the places; the refusal when one is not free (nothing is held then but what the
  // request's end lets go).
  std::optional<Refusal> Take() {
    if (const char* running = nullptr;
        op_.concurrency == Concurrency::kExclusive && !exclusive_.Take(op_.name, running)) {
      return BusyObject(object_, op_.name, running, CallerOf(holder_.get(), host_));
    }
    const call::CallKind kind = op_.concurrency == Concurrency::kExclusive ? call::CallKind::kOrdinary
                                                                           : call::CallKind::kUpkeep;
    if (holder_ != nullptr && !contact_place_.Take(holder_, kind)) {
      return ContactCall(*holder_, kind, op_.name, CallerOf(holder_.get(), host_));
    }
    if (!registered_ && !host_place_.Take(host_)) return HostRequest(op_.name, host_);
    return std::nullopt;
  }
  // Before the reply (a failure lets go as it unwinds).
  void ReleaseExclusive() { exclusive_.Release(); }

 private:
  ExclusiveClaim exclusive_;
  const void* const object_;
  const Operation& op_;
  const std::shared_ptr<call::Holder> holder_;
  const bool registered_;
  const std::string host_;
  ContactPlace contact_place_;
  HostPlace host_place_;
};

// The server side of one call: the handler's own variables live in slots_.
class ServerCall final : public omniCallDescriptor {
 public:
  // `admit_when_read`: the request is admitted once its arguments are read.
  ServerCall(ObjectServant& servant, const Operation& op, Admission& admission,
             bool admit_when_read, RequestConnection connection)
      : omniCallDescriptor(&ServerCall::Upcall, op.name, std::strlen(op.name) + 1, false, nullptr,
                           0, true),
        servant_(servant),
        op_(op),
        admission_(admission),
        admit_when_read_(admit_when_read),
        connection_(std::move(connection)) {
    InitSlots(op, slots_.data());
  }

  void unmarshalArguments(cdrStream& in) override {
    // No client registered through the object: it needs no large argument. A registered
    // client's values are charged to its memory share as their lengths are read.
    const bool registered = servant_.EverRegistered();
    RequestBudget budget(registered ? 0 : UnregisteredRequestLimit(), registered ? &memory_ : nullptr);
    ReadRequest(in, connection_, [&] { ReadArguments(in, op_, slots_.data()); });
  }
  void marshalReturnedValues(cdrStream& out) override { WriteResults(out, op_, slots_.data()); }

 private:
  static void Upcall(omniCallDescriptor* descriptor, omniServant*) {
    auto* call = static_cast<ServerCall*>(descriptor);
    if (call->admit_when_read_) {
      if (const std::optional<Refusal> refusal = call->admission_.Take()) RefuseRead(*refusal);
    }
    {
      // What the work left for its end is done before its reply (or failure) goes out and
      // before another exclusive call on the object: the client's next call meets none of it.
      struct UsersWorkEnds {
        ~UsersWorkEnds() { call::EndUsersWork(); }
      } work_ends;
      call->servant_.Run(call->op_, call->slots_.data());
    }
    call->admission_.ReleaseExclusive();
  }

  ObjectServant& servant_;
  const Operation& op_;
  Admission& admission_;
  const bool admit_when_read_;
  const RequestConnection connection_;
  call::Charge memory_;  // what the request's values hold, until the call ends (the thread's holder)
  std::array<Value, kMaxParams + 1> slots_;
};

std::atomic<std::uint64_t> calls_dispatched{0};

// Counts a request under way for as long as it lives.
class InFlight {
 public:
  explicit InFlight(std::atomic<int>& count) : count_(count) { ++count_; }
  ~InFlight() { --count_; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::atomic<int>& count_;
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
  InFlight in_flight(in_flight_);
  std::shared_ptr<call::Holder> holder = object_->MemoryHolder();
  const bool registered = object_->EverRegistered();

  // A registered client's request is admitted before anything of its arguments is read
  // (refusals.h: a refusal holds neither a thread nor memory), and its connection is a
  // registered client's from now on. One before any registration is admitted once its message
  // came whole: until then its thread is bounded as a half-sent message's (on a connection of
  // no registered client, by the half-sent part and the message's deadline; else by its host's
  // connections).
  RequestConnection connection = ConnectionOf(handle, op->name, registered);
  Admission admission(exclusive_, this, *op, holder, registered, connection.host);
  if (registered) {
    if (const std::optional<Refusal> refusal = admission.Take()) {
      RefuseUnread(handle, this, op->name, *refusal);
    }
  } else {
    LimitRestOfRequest(handle, connection);
  }

  // Whose call it is, from its arguments on: a registered client's takes its memory share and
  // its statements end when the client's connection closes.
  const bool client_call = holder != nullptr;
  call::Scope scope(std::move(holder), connection.fd, client_call);
  ServerCall call(*this, *op, admission, !registered, std::move(connection));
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
  if (in_flight_.load() != 0) return false;
  std::unique_lock lock(call_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  auto idle = now - std::chrono::steady_clock::time_point(
                        std::chrono::steady_clock::duration(last_call_end_.load()));
  return policy.MayRelease(*object_, idle, creator_connected);
}

}  // namespace talvex::orb
