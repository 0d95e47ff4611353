/*
 * Keeps a process-wide registry of open connections: each OwnBackend receives an id on its first
 * Note, and that id keys an entry with the backend's pid, its host:port text and its client flag.
 * Note adds or replaces the entry, SetClient changes the flag, Forget removes the entry, and
 * Beside lists the pids of non-client entries on the same cluster. A single mutex guards the id
 * counter and the map, so every call is safe from any thread.
 */
#include "platform/db/own_backends.h"

#include <libpq-fe.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/session_access.h"

namespace talvex::db {

std::vector<int> OwnBackendsBeside(const Session& session) {
  return internal::SessionAccess::OwnBackendOf(session).Beside();
}

}  // namespace talvex::db

namespace talvex::db::internal {
namespace {

struct Entry {
  int pid;
  std::string cluster;  // libpq's host (or socket folder) and port
  bool client;
};

struct Registry {
  std::mutex mutex;
  std::uint64_t next_id = 0;             // GUARDED_BY(mutex)
  std::map<std::uint64_t, Entry> entries;  // GUARDED_BY(mutex)
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void OwnBackend::Note(pg_conn* conn, bool client) {
  const char* host = PQhost(conn);
  const char* port = PQport(conn);
  // The cluster is compared as plain text, so two connections that reach the same server under
  // different host spellings count as different clusters.
  Entry entry{PQbackendPID(conn), std::string(host != nullptr ? host : "") + ':' + (port != nullptr ? port : ""),
              client};
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The id is kept across calls, so noting the connection again after a reconnect overwrites the
  // old entry.
  if (id_ == 0) id_ = ++r.next_id;
  r.entries[id_] = std::move(entry);
}

void OwnBackend::SetClient(bool client) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (const auto e = r.entries.find(id_); e != r.entries.end()) e->second.client = client;
}

void OwnBackend::Forget() {
  if (id_ == 0) return;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.entries.erase(id_);
  id_ = 0;
}

std::vector<int> OwnBackend::Beside() const {
  std::vector<int> pids;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const auto self = r.entries.find(id_);
  // When this connection was never noted, or has been forgotten, the result is empty.
  if (self == r.entries.end()) return pids;
  for (const auto& [id, entry] : r.entries) {
    // This connection's own pid is included whenever it is not marked as a client.
    if (!entry.client && entry.cluster == self->second.cluster) pids.push_back(entry.pid);
  }
  return pids;
}

}  // namespace talvex::db::internal
