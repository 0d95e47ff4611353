#pragma once
// When the broker may let go of an object that no client uses any more. The broker never
// releases an object by itself: the host calls Broker::ReleaseIdleObjects with a policy from
// its periodic timer.
#include <chrono>

#include "platform/orb/remote_object.h"

namespace talvex::orb {

class ReleasePolicy {
 public:
  virtual ~ReleasePolicy() = default;
  // Whether the object, without a call for `idle` (since its last call ended, or since it was
  // created), may be released now. Called on the host's thread while no call runs on it.
  virtual bool MayRelease(const RemoteObject& object,
                          std::chrono::steady_clock::duration idle) const = 0;
};

// Releases an object once its client is gone (RemoteObject::ClientGone) and it has had no
// call for the grace time.
class GraceReleasePolicy final : public ReleasePolicy {
 public:
  explicit GraceReleasePolicy(std::chrono::steady_clock::duration grace) : grace_(grace) {}
  bool MayRelease(const RemoteObject& object,
                  std::chrono::steady_clock::duration idle) const override {
    return idle >= grace_ && object.ClientGone();
  }

 private:
  std::chrono::steady_clock::duration grace_;
};

}  // namespace talvex::orb
