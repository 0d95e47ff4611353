#pragma once
// The broker's view of an object that serves a remote interface.
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/call/call_memory.h"

namespace talvex::orb {

// Base of every remote object's implementation (IKernel, IAppServer, ... derive from it). The
// object's servant owns it: it is destroyed when its servant is released or the broker stops.
// Calls reach one object one at a time, but for those its table declares to run beside
// (RunsBeside: the keep-alive), which may run while another call of the object runs.
class RemoteObject {
 public:
  virtual ~RemoteObject() = default;

  // Whether the client that created this object has ended its registration (disconnected or
  // was dropped); only then may a registered object be released after its grace time without
  // calls. An object that keeps no registration answers true, so idleness alone decides.
  // Called on the host's thread while no call runs on the object.
  virtual bool ClientGone() const { return true; }

  // Cancels the database work that a call running on this object waits on, so that a call
  // that ends the client's work (Concurrency::kCancelsRunning) need not wait behind it. Called
  // on another thread, without the object's lock, while a call may run: it must touch only
  // what is safe from any thread. Does nothing by default.
  virtual void CancelRunning() {}

  // Whether a client ever registered through this object (NoteRegistered). Until then the
  // object is one its creator may hold only a few of, for a short grace. Safe from any thread.
  bool EverRegistered() const { return ever_registered_.load(); }

  // Whose memory share the object's calls take (platform/call): its registered client's; null
  // before a registration, whose calls are the server's own steps. Safe from any thread.
  std::shared_ptr<call::Holder> MemoryHolder() const {
    std::lock_guard<std::mutex> lock(holder_mutex_);
    return holder_;
  }

 protected:
  // The implementation calls this once a client has registered through the object, with the
  // memory holder of that client (of its contact).
  void NoteRegistered(std::shared_ptr<call::Holder> holder) {
    {
      std::lock_guard<std::mutex> lock(holder_mutex_);
      holder_ = std::move(holder);
    }
    ever_registered_.store(true);
  }

 private:
  std::atomic<bool> ever_registered_{false};
  mutable std::mutex holder_mutex_;
  std::shared_ptr<call::Holder> holder_;
};

}  // namespace talvex::orb
