#pragma once
// A database backend that runs a client's work, as the watch of the database's lock table
// (lock_watch.h) counts it: a session the manager holds for a login (TOSCM::ClientBackends), or
// one outside the manager that runs a user's SQL (user_backends.h).
#include <cstdint>
#include <memory>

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

}  // namespace talvex::core
