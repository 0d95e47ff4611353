#pragma once
// The servant of one remote object: finds each request's operation in the interface
// declaration, admits it (call_admission.h: one call at a time per object, but for those that
// run beside it; the contact's or the peer host's calls in flight), reads the arguments, calls
// the implementing object and writes the reply. Different objects run in parallel.
//
// A registered client's request is admitted before its arguments are read, within its
// contact's bounds, and its connection is past the bounds of unregistered ones from then on
// (unregistered_connections.h); a request before any registration is admitted once its message
// came whole, the thread that waits for it counted among the half-sent messages.
#include <omniORB4/CORBA.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/orb/operation.h"
#include "platform/orb/release_policy.h"
#include "platform/orb/remote_object.h"

namespace talvex::orb {

class ObjectServant final : public PortableServer::ServantBase {
 public:
  ObjectServant(const InterfaceDecl& decl, std::unique_ptr<RemoteObject> object);
  ~ObjectServant() override;

  // omniORB's entry for every request: false for a name that no operation answers.
  CORBA::Boolean _dispatch(omniCallHandle& handle) override;
  void* _ptrToInterface(const char* repository_id) override;
  const char* _mostDerivedRepoId() override;

  // Calls op on the object: under the object's lock, but for an operation that runs beside
  // (Concurrency::kBeside); an operation that cancels what runs asks the object to cancel while
  // it waits for the lock. A failure of the implementation fails the call: NotImplemented as
  // NO_IMPLEMENT, any other error as UNKNOWN.
  void Run(const Operation& op, Value* slots);

  // Asks the policy, unless a call is under way. Safe to call from any thread.
  bool MayRelease(const ReleasePolicy& policy, std::chrono::steady_clock::time_point now,
                  const std::function<bool()>& creator_connected);
  // Whether a client ever registered through the object. Safe to call from any thread.
  bool EverRegistered() const { return object_->EverRegistered(); }

 private:
  const InterfaceDecl& decl_;
  std::unique_ptr<RemoteObject> object_;
  // Held while an exclusive call or a disconnection runs the implementation.
  std::timed_mutex call_mutex_;
  // The operation of the exclusive call under way (from its admission until its method has
  // returned), null when none: a second one is refused.
  std::atomic<const char*> exclusive_{nullptr};
  std::atomic<int> in_flight_{0};  // requests under way, from their dispatch to their reply
  std::atomic<std::chrono::steady_clock::rep> last_call_end_;
};

}  // namespace talvex::orb
