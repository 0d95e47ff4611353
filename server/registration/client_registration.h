#pragma once
// What every remote object but the kernel keeps of the client it serves, and the steps they
// all take on it: joining the client's registration (their RegisterUser), asking whether it
// still holds, the keep-alive, and ending it (their DisconnectUser). Each object adds only its
// own steps, log lines and statuses.
//
// Joining is guarded: the numbers a client hands over (user number, contact id) can be
// guessed, so an object joins only an active entry of that contact id registered by a kernel
// connection from the caller's host (core::CheckJoin), and only the "Kernel" session that
// registration holds under the connection id. It never makes a registry entry or logs a
// session on. A joined object holds a place among the contact's live objects
// (core::ContactObjectPlace) until it goes, and a join past their bound is refused.
//
// Threads: one call at a time per object (the broker's rule), but for the keep-alive, which runs
// beside them and uses Notify alone; the registry and the session manager lock themselves.
// ClientGone may run on the host's thread between calls.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/call/call_memory.h"

namespace talvex::db {
class Session;
}

namespace talvex::registration {

class ClientRegistration {
 public:
  // Joins the registration of the client at `user_num`. False when refused: logged ('!',
  // naming `object_name`) unless the caller's host is blocked for its refusals, and nothing is
  // kept; the refusals for the contact's objects' bound at most one line per contact per 10 s
  // (the broker's refusal log). Throws what the registry or the session manager throw (the
  // caller answers -201).
  bool Join(int32_t user_num, int32_t contact_id, int32_t connection_id,
            const std::string& object_name);

  // Whether the object holds the client's session and the client's entry is still active with
  // that contact id. A registration that the registry ended (a disconnection through another
  // object, the dead-client sweep) has lost its sessions: the session is forgotten.
  bool Registered();
  // Whether the object never joined a registration or the registry has ended it.
  bool ClientGone() const;
  // The keep-alive: the entry's state (0 active, whose idle count is zeroed; 1 logged off; 2
  // dropped), -1 before a join. Safe from any thread, beside the object's other calls.
  int32_t Notify() const;
  // Ends the client's whole registration when the object joined one: its entry is logged off
  // with every session of it and the "Kernel" session is let go. The tray hint is refreshed
  // either way. Throws what the registry and the session manager throw.
  void EndClientRegistration();
  // Lets go of the session without ending anything.
  void ForgetSession() { session_.reset(); }
  // Cancels the statements running on the client's sessions (before a join: nothing). Safe
  // from any thread, while a call of the object runs.
  void CancelStatements() const;

  int32_t user_num() const { return user_num_; }
  int32_t user_id() const { return user_id_; }
  int32_t connection_id() const { return connection_id_; }
  // The client's "Kernel" session; null before a join and once forgotten.
  const std::shared_ptr<db::Session>& session() const { return session_; }
  // The memory holder of the client's contact (core::ContactMemoryHolder); null before a join.
  const std::shared_ptr<call::Holder>& memory_holder() const { return place_.holder(); }

 private:
  std::atomic<int32_t> user_num_{-1};  // read by CancelStatements from any thread
  int32_t user_id_ = -1;
  int32_t connection_id_ = 0;
  std::shared_ptr<db::Session> session_;
  // The object's place among its contact's live objects, held until the object goes.
  call::ObjectPlace place_;
};

}  // namespace talvex::registration
