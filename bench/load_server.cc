/*
 * Sets up and tears down the load benchmark's server side. Cluster wraps one libpq connection as
 * postgres and runs single statements; LoadDatabase uses a short-lived one on postgres to clone
 * the template under a per-process name, keeps a second on the clone to set the admin password,
 * count backends and poll for idle ones, and drops the clone when it goes. LoadServer writes the
 * settings file, points libpq's environment at the run cluster, forks the server through Spawn and
 * waits for its port, then reads the process's memory, threads and connections from /proc.
 */
#include "bench/load_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/testing/loopback_port.h"
#include "platform/testing/test_database.h"
#include "server/core/settings/settings.h"

namespace talvex::bench {
namespace {

std::string RequiredEnv(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty also throws.
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set: scripts/db up run; eval \"$(scripts/db env)\"");
  }
  return value;
}

// Where the run cluster is (host and port, the socket's folder as host).
std::string RunCluster() { return RequiredEnv("TALVEX_RUN_PG"); }

std::string Dword(int value) {
  char text[16];
  // The unsigned cast writes negatives in two's complement: warm 20 gives "00000014", -1 gives
  // "ffffffff".
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// The settings of scripts/run's etc/talvex.reg for the load's database: the role with its
// password from the password file, the main key and one service. Every client logs in as the
// one administrator from one address, so the sessions, the calls in flight and the objects of
// one contact and the connections and the requests before registration of one address are not
// capped (0: no bound), and the contact's backends may hold all that all clients' may.
void WriteSettings(const std::filesystem::path& file, const std::string& database, int warm) {
  // The same logon lines go under the main key and under the LOAD service key.
  const std::string logon = "\"ServiceName\"=\"dbname=" + database + "\"\n\"UserName\"=\"" +
                            testing::ServerRole() + "\"\n\"Password\"=\"\"\n\"Descr\"=\"load\"\n";
  std::ofstream reg(file);
  reg << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n"
      << logon << "\"WarmSessions\"=dword:" << Dword(warm) << "\n"
      << "\"MaxContactSessions\"=dword:" << Dword(core::kMaxContactSessionsMost) << "\n"
      << "\"MaxContactCalls\"=dword:00000000\n\"MaxUnregisteredCalls\"=dword:00000000\n"
      << "\"MaxHostConnections\"=dword:00000000\n\"MaxContactObjects\"=dword:00000000\n"
      << "\"ContactBackendPercent\"=dword:00000064\n\n"
      << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\LOAD]\n"
      << logon;
}

// libpq finds the cluster through PGHOST and PGPORT, as scripts/run points the server at it.
void PointLibpqAtRunCluster() {
  std::istringstream items(RunCluster());
  for (std::string item; items >> item;) {
    // rfind at 0 is a prefix test; the text after the five-character "host=" or "port=" is
    // exported, so "host=/tmp port=5433" sets PGHOST=/tmp and PGPORT=5433, and other items are
    // ignored.
    if (item.rfind("host=", 0) == 0) setenv("PGHOST", item.c_str() + 5, 1);
    if (item.rfind("port=", 0) == 0) setenv("PGPORT", item.c_str() + 5, 1);
  }
}

// Makes the database from the loaded reference schema; answers its name.
std::string CreateFromTemplate(const std::string& name) {
  // CREATE DATABASE returns no rows, so Value answers "" and only its throw matters; the postgres
  // connection lasts just this statement.
  Cluster("postgres").Value("CREATE DATABASE " + name + " TEMPLATE talvex_template");
  return name;
}

}  // namespace

Cluster::Cluster(const std::string& database)
    : conn_(PQconnectdb((RunCluster() + " user=postgres dbname=" + database).c_str())) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string error = PQerrorMessage(conn_);
    // The connection is freed here because the destructor does not run for a constructor that
    // throws.
    PQfinish(conn_);
    throw std::runtime_error(error);
  }
}

Cluster::~Cluster() { PQfinish(conn_); }

std::string Cluster::Value(const std::string& sql) {
  PGresult* r = PQexec(conn_, sql.c_str());
  const ExecStatusType status = PQresultStatus(r);
  // The field is copied into a std::string before PQclear frees the result.
  std::string value = status == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  const std::string error = PQresultErrorMessage(r);
  PQclear(r);
  // Statements without rows (PGRES_COMMAND_OK) pass, answering "".
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw std::runtime_error(sql + ": " + error);
  return value;
}

std::string Cluster::AsServerRole(const std::string& database) {
  // Called only for its throw: the connection text carries no password and relies on libpq reading
  // PGPASSFILE.
  RequiredEnv("PGPASSFILE");
  return RunCluster() + " user=" + testing::ServerRole() + " dbname=" + database;
}

LoadDatabase::LoadDatabase(const std::string& admin_password)
    : name_(CreateFromTemplate("talvex_load_" + std::to_string(getpid()))), admin_(name_) {
  admin_.Value("UPDATE contacts SET password = '" + admin_password + "' WHERE login = 'admin'");
}

LoadDatabase::~LoadDatabase() {
  try {
    // admin_ is still open while this body runs; WITH (FORCE) ends its session and the server's so
    // the drop proceeds, and errors are printed rather than thrown from a destructor.
    Cluster("postgres").Value("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load_bench: %s\n", e.what());
  }
}

int LoadDatabase::Backends() {
  // The minus one leaves out admin_'s own backend.
  return std::atoi(
      admin_.Value("SELECT count(*) - 1 FROM pg_stat_activity WHERE datname = current_database()").c_str());
}

void LoadDatabase::WaitForIdle(int warm) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int seen = -1, steady = 0;
  while (std::chrono::steady_clock::now() < until) {
    const int idle = std::atoi(
        admin_.Value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'idle'")
            .c_str());
    // steady counts consecutive polls with the same idle count; five at 100 ms make the half
    // second, and after a minute the wait ends without an error.
    steady = idle == seen ? steady + 1 : 0;
    seen = idle;
    if (idle >= warm && steady >= 5) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

pid_t Spawn(const std::vector<std::string>& args, int in_fd, int out_fd, const std::string& output) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // the benchmark's end, however it comes, ends them
  if (in_fd >= 0) dup2(in_fd, 0);
  if (out_fd >= 0) dup2(out_fd, 1);
  // The file, when it opens, takes standard output over any out_fd and standard error too;
  // otherwise the child keeps its outputs.
  if (!output.empty()) {
    if (std::FILE* f = std::fopen(output.c_str(), "w")) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execv does no PATH search, so args[0] must be a path; _exit runs only when exec fails and
  // skips the child's copies of atexit handlers and stream buffers.
  execv(argv[0], argv.data());
  _exit(127);
}

LoadServer::LoadServer(const std::filesystem::path& program, const std::filesystem::path& folder,
                       const std::string& database, int warm)
    : port_(testing::FreePort()) {
  const std::filesystem::path settings = folder / "talvex.reg";
  WriteSettings(settings, database, warm);
  PointLibpqAtRunCluster();
  pid_ = Spawn({program.string(), "--settings", settings.string(), "--log-dir", (folder / "LOG").string(),
                "-ORBendPoint", "giop:tcp:127.0.0.1:" + std::to_string(port_)},
               -1, -1, (folder / "server.out").string());
  int probe = -1;
  // Polls every 100 ms, up to 300 times (about 30 s), until a TCP connect to the port succeeds.
  for (int i = 0; i < 300 && (probe = testing::ConnectTo(port_)) < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (probe < 0) throw std::runtime_error("the server did not start: see " + folder.string());
  close(probe);
}

LoadServer::~LoadServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string LoadServer::address() const {
  return "corbaloc::127.0.0.1:" + std::to_string(port_) + "/KernelFactory";
}

double LoadServer::RssMb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // VmRSS is in kB: "VmRSS: 204800 kB" gives 200 MB, atof stopping at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  }
  return 0;
}

ServerFigures LoadServer::Measure() const {
  ServerFigures f;
  f.rss_mb = RssMb();
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) f.threads = std::atoi(line.c_str() + 8);
  }
  // Established connections whose local end is the server's port.
  char local[32];
  // The port goes as four uppercase hex digits, so 8080 becomes 1F90, as /proc/net/tcp writes it.
  std::snprintf(local, sizeof local, "0100007F:%04X", port_);
  std::ifstream tcp("/proc/net/tcp");
  for (std::string line; std::getline(tcp, line);) {
    std::istringstream in(line);
    std::string slot, from, to, state;
    in >> slot >> from >> to >> state;
    // Only the local column is compared, so a loopback connection's client socket, with the port
    // as its remote end, is not counted a second time.
    if (from == local && state == "01") ++f.connections;
  }
  return f;
}

}  // namespace talvex::bench
