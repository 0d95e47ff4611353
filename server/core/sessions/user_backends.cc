/*
 * Registers weak session handles under ids that only grow, in a map guarded by one mutex. Each Add
 * returns a move-only Registration that erases its own entry when it is destroyed or assigned
 * over. List copies the entries under the lock and only then resolves each weak pointer.
 * ClientBackendsByService merges the manager's backends with the listed ones, grouped by conn_id.
 */
#include "server/core/sessions/user_backends.h"

#include <utility>

#include "server/core/sessions/session_manager.h"

namespace talvex::core {

UserBackends::Registration::Registration(Registration&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), id_(other.id_) {}

UserBackends::Registration& UserBackends::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // Assigning over a live registration first erases the entry it held, so that entry stops being
    // counted.
    if (registry_ != nullptr) registry_->Remove(id_);
    registry_ = std::exchange(other.registry_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

UserBackends::Registration::~Registration() {
  if (registry_ != nullptr) registry_->Remove(id_);
}

UserBackends::Registration UserBackends::Add(int conn_id, int32_t contact_id, std::weak_ptr<db::Session> session) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and are never reused, so a registration can erase only its own entry.
  const std::uint64_t id = ++next_id_;
  entries_.emplace(id, Entry{conn_id, contact_id, std::move(session)});
  return Registration(this, id);
}

void UserBackends::Remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

std::vector<ClientBackend> UserBackends::List() const {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : entries_) entries.push_back(entry);
  }
  // Outside the lock: the last holder of a session gone meanwhile logs it off here.
  std::vector<ClientBackend> backends;
  for (const Entry& entry : entries) {
    const std::shared_ptr<db::Session> session = entry.session.lock();
    // A session already gone, or with a Sid of 0 or below, is skipped.
    const int sid = session == nullptr ? 0 : session->Sid();
    if (sid <= 0) continue;
    backends.push_back({-1, entry.contact_id, entry.conn_id, session, sid, session->TransactionMark()});
  }
  return backends;
}

UserBackends& ProcessUserBackends() {
  static UserBackends registry;
  return registry;
}

std::map<int, std::vector<ClientBackend>> ClientBackendsByService(TOSCM& oscm, const UserBackends& others) {
  std::map<int, std::vector<ClientBackend>> by_service;
  // Both sources land in the same vector for a conn_id, the manager's backends first.
  for (ClientBackend& backend : oscm.ClientBackends()) by_service[backend.conn_id].push_back(std::move(backend));
  for (ClientBackend& backend : others.List()) by_service[backend.conn_id].push_back(std::move(backend));
  return by_service;
}

}  // namespace talvex::core
