#pragma once
// UserBackends: database sessions outside the session manager that run a user's SQL, for as
// long as they do (a report job's session runs its user's stored texts), so that the watch of
// the database's lock table (lock_watch.h) counts each as a backend of that user's contact,
// together with the sessions the manager holds for the user's logins. Whoever runs such a
// session registers it; the watch lists what is registered; neither knows the other.
//
// Threads: every method is safe from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/db/session.h"
#include "server/core/sessions/client_backend.h"

namespace talvex::core {

class UserBackends {
 public:
  // A session counted until this is destroyed (or moved from).
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    ~Registration();

   private:
    friend class UserBackends;
    Registration(UserBackends* registry, std::uint64_t id) : registry_(registry), id_(id) {}
    UserBackends* registry_ = nullptr;
    std::uint64_t id_ = 0;
  };

  // Counts `session` (thread-safe: the watch may end its transaction from its own thread),
  // connected to service conn_id, as a backend of contact `contact_id` until the registration
  // goes; whatever backend it has at each look (a session logged on anew is counted so). The
  // session is not held.
  [[nodiscard]] Registration Add(int conn_id, int32_t contact_id, std::weak_ptr<db::Session> session);
  // Every registered session that is connected to a backend, each with its transaction mark;
  // no round trip.
  std::vector<ClientBackend> List() const;

 private:
  struct Entry {
    int conn_id;
    int32_t contact_id;
    std::weak_ptr<db::Session> session;
  };
  void Remove(std::uint64_t id);

  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 0;             // GUARDED_BY(mutex_)
  std::map<std::uint64_t, Entry> entries_;  // GUARDED_BY(mutex_)
};

// The process's registry: the report jobs' workers register there, the server's lock watch
// reads it.
UserBackends& ProcessUserBackends();

class TOSCM;
// Every client backend, by service: the sessions the manager holds for the clients' logins
// (TOSCM::ClientBackends) and those registered in `others`; what the watches of the clients'
// backends look at. No round trip.
std::map<int, std::vector<ClientBackend>> ClientBackendsByService(TOSCM& oscm, const UserBackends& others);

}  // namespace talvex::core
