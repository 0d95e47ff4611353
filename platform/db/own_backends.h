#pragma once
// The backends of the process's own connections: every session that runs no client's SQL (all
// but those marked with Session::SetClientSession) and the label monitor's connections, each
// with the process id libpq gave when it connected. A watch of the database tells by this the
// server's own work (logins, keep-alives, the registry, the host's session) from the clients',
// without trusting anything that a client's SQL can reach (a label, a row, a setting), and
// never counts another program's backend (a psql, autovacuum, another service) as the server's.
//
// Threads: every function is safe from any thread; no round trip.
#include <cstdint>
#include <string>
#include <vector>

struct pg_conn;

namespace talvex::db {

class Session;

// The process ids of the own backends on the cluster that `session` is connected to (the same
// host or socket folder and port, as libpq reports them); none when it is not connected.
std::vector<int> OwnBackendsBeside(const Session& session);

namespace internal {

// One connection's entry while it is open.
class OwnBackend {
 public:
  OwnBackend() = default;
  ~OwnBackend() { Forget(); }
  OwnBackend(const OwnBackend&) = delete;
  OwnBackend& operator=(const OwnBackend&) = delete;

  // The connection `conn` is open (its entry replaces an earlier one); `client`: it runs a
  // client's SQL, and is none of the process's own.
  void Note(pg_conn* conn, bool client);
  void SetClient(bool client);
  // Closed (nothing when not noted).
  void Forget();
  // The own backends on the cluster of this entry's connection.
  std::vector<int> Beside() const;

 private:
  std::uint64_t id_ = 0;  // 0: not noted
};

}  // namespace internal
}  // namespace talvex::db
