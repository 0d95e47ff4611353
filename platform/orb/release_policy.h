#pragma once
// When the broker may let go of an object that no client uses any more. The broker never
// releases an object by itself: the host calls Broker::ReleaseIdleObjects with a policy from
// its periodic timer.
#include <chrono>
#include <functional>

#include "platform/orb/remote_object.h"

namespace talvex::orb {

class ReleasePolicy {
 public:
  virtual ~ReleasePolicy() = default;
  // Whether the object, without a call for `idle` (since its last call ended, or since it was
  // created), may be released now. `creator_connected` answers whether a connection from the
  // host that created the object is open (true for an object made within the process, which
  // has no such host: time alone decides); it looks at the process's sockets, so ask it
  // last. Called on the host's thread while no call runs on the object.
  virtual bool MayRelease(const RemoteObject& object, std::chrono::steady_clock::duration idle,
                          const std::function<bool()>& creator_connected) const = 0;
};

// Releases an object that a client registered through once that client is gone
// (RemoteObject::ClientGone) and either every connection from the host it came from has closed
// (a desktop client that ended took its connections with it) or the object has had no call for
// `grace`; an object that no client ever registered through (RemoteObject::EverRegistered)
// after `unregistered_grace` without calls, so that objects made and left by callers who never
// log in do not pile up.
class GraceReleasePolicy final : public ReleasePolicy {
 public:
  GraceReleasePolicy(std::chrono::steady_clock::duration grace,
                     std::chrono::steady_clock::duration unregistered_grace)
      : grace_(grace), unregistered_grace_(unregistered_grace) {}
  bool MayRelease(const RemoteObject& object, std::chrono::steady_clock::duration idle,
                  const std::function<bool()>& creator_connected) const override {
    if (!object.EverRegistered()) return idle >= unregistered_grace_;
    if (!object.ClientGone()) return false;
    return idle >= grace_ || !creator_connected();
  }

 private:
  std::chrono::steady_clock::duration grace_;
  std::chrono::steady_clock::duration unregistered_grace_;
};

}  // namespace talvex::orb
