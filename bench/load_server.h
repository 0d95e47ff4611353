#pragma once
// The load benchmark's server side: a database of its own on the run cluster, the server
// process on it, and the figures read about that process from /proc.
//
// Everything logs on as scripts/run's server does: as the server's role (TALVEX_ROLE) with its
// password from libpq's password file (PGPASSFILE), over the run cluster's Unix socket
// (TALVEX_RUN_PG). Only the database's making, filling and dropping use the superuser.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <libpq-fe.h>

namespace talvex::bench {

// A superuser connection to one database of the run cluster.
class Cluster {
 public:
  // Throws with what to run when the cluster's variables are not set.
  explicit Cluster(const std::string& database);
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  // Runs sql; the first field of the first row ("" for none). Throws on an error.
  std::string Value(const std::string& sql);
  // libpq's connection text for `database` as the server's role (its password from PGPASSFILE).
  static std::string AsServerRole(const std::string& database);

 private:
  PGconn* conn_;
};

// The server's figures from /proc.
struct ServerFigures {
  double rss_mb = 0;
  int threads = 0, connections = 0;
};

// A database cloned from the reference schema, with the admin's password set; dropped when
// the object goes.
class LoadDatabase {
 public:
  explicit LoadDatabase(const std::string& admin_password);
  ~LoadDatabase();
  LoadDatabase(const LoadDatabase&) = delete;
  LoadDatabase& operator=(const LoadDatabase&) = delete;

  const std::string& name() const { return name_; }
  // Backends on the database but the caller's own.
  int Backends();
  // Waits (a minute at most) until `warm` backends or more are idle and their number held for
  // half a second: the server's stock of warm sessions has filled again.
  void WaitForIdle(int warm);

 private:
  std::string name_;
  Cluster admin_;
};

// talvex-server on the database, its settings and log in `folder`: the default settings but
// the warm stock's size (WarmSessions). Stopped (SIGTERM) when the object goes.
class LoadServer {
 public:
  LoadServer(const std::filesystem::path& program, const std::filesystem::path& folder,
             const std::string& database, int warm);
  ~LoadServer();
  LoadServer(const LoadServer&) = delete;
  LoadServer& operator=(const LoadServer&) = delete;

  // The kernel factory's address for clients.
  std::string address() const;
  double RssMb() const;
  // RSS and threads, with the established client connections (a walk of /proc/net/tcp:
  // not while calls are timed).
  ServerFigures Measure() const;

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

// Starts a program with the given standard input and output (-1: inherited) or, when `output`
// is not empty, output and errors to that file. The child dies with the benchmark.
pid_t Spawn(const std::vector<std::string>& args, int in_fd, int out_fd, const std::string& output);

}  // namespace talvex::bench
