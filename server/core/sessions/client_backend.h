#pragma once
// A database backend that runs a client's work, as the watches of the clients' backends count
// it (the lock table's, lock_watch.h; their memory and temporary disk's, backend_watch.h): a
// session the manager holds for a login (TOSCM::ClientBackends), or one outside the manager that
// runs a user's SQL (user_backends.h).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/session.h"

namespace talvex::core {

struct ClientBackend {
  int user_num = -1;        // the registration's user number; -1 for a session outside the manager
  int32_t contact_id = -1;  // the user's contact; -1 when none is known
  int conn_id = 0;          // the service
  // Not held: a holder would keep an idle kept session from giving way at the contact's cap.
  std::weak_ptr<db::Session> session;  // named for the log ("Kernel12")
  int sid = 0;                         // its backend's process id (db::Session::Sid)
  std::uint64_t transaction = 0;       // its db::Session::TransactionMark when listed
};

// The group a backend counts in for its contact's bounds: its contact's, else its registration's
// alone (keys of their own, apart from every contact id).
inline long long ContactKey(const ClientBackend& backend) {
  return backend.contact_id >= 0 ? backend.contact_id : -2LL - backend.user_num;
}

// What a watch's log line on the backend starts with: "[<user number>] ", or nothing for a
// session outside the manager.
inline std::string UserOf(const ClientBackend& backend) {
  return backend.user_num >= 0 ? "[" + std::to_string(backend.user_num) + "] " : "";
}

}  // namespace talvex::core
