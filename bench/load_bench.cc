// A site's load on one machine: talvex-server and client processes on loopback, each client
// with its own kernel object and connection, as desktop clients log in and keep alive.
//   - login latency (median, p99) with one login at a time, and with 20 in flight while the
//     crowd grows;
//   - with 50, 200 and 1,000 logged-in clients: keep-alive calls back to back (throughput,
//     p99) and paced at 10 a second per client (p99, maximum), with the server's RSS, threads
//     and client connections and the database backends per client;
//   - the server's RSS when idle, at the peak, and a minute after the clients left.
// It makes its own database on the run cluster (sized for a thousand clients; the test
// cluster is not) and drops it at the end; bounded in time, it stops by itself.
//   scripts/db up run; eval "$(scripts/db env)"; build/bench/load_bench [options]
// Options: --clients N (largest crowd, default 1000), --processes P (client processes, 10),
// --in-flight F (logins at once, 20), --seconds S (each keep-alive phase, 5), --rate R (paced
// calls a second per client, 10), --settle S (wait after the clients left, 60), --warm W (the
// server's stock of warm sessions, WarmSessions: its own default when not given; the run waits
// until the stock is full).
#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_client.h"
#include "bench/load_histogram.h"
#include "platform/host/file_limit.h"
#include "platform/testing/loopback_port.h"
#include "platform/testing/test_database.h"

namespace {

namespace fs = std::filesystem;
using talvex::bench::LatencyHistogram;

constexpr char kPassword[] = "load-bench";
constexpr int kBoundSeconds = 15 * 60;  // the whole run, whatever happens

struct Options {
  int clients = 1000, processes = 10, in_flight = 20, warm = -1;
  double seconds = 5, rate = 10, settle = 60;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const double value = std::atof(argv[i + 1]);
    if (arg == "--clients") o.clients = static_cast<int>(value);
    else if (arg == "--processes") o.processes = static_cast<int>(value);
    else if (arg == "--in-flight") o.in_flight = static_cast<int>(value);
    else if (arg == "--seconds") o.seconds = value;
    else if (arg == "--rate") o.rate = value;
    else if (arg == "--settle") o.settle = value;
    else if (arg == "--warm") o.warm = static_cast<int>(value);
    else throw std::runtime_error("unknown option " + arg);
  }
  o.processes = std::clamp(o.processes, 1, std::max(1, o.clients));
  return o;
}

// Statements on the run cluster (TALVEX_RUN_PG names host and port).
class Cluster {
 public:
  explicit Cluster(const std::string& database) {
    const char* where = std::getenv("TALVEX_RUN_PG");
    if (where == nullptr) throw std::runtime_error("TALVEX_RUN_PG is not set: scripts/db up run; eval \"$(scripts/db env)\"");
    where_ = where;
    conn_ = PQconnectdb((where_ + " user=postgres dbname=" + database).c_str());
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
  }
  ~Cluster() { PQfinish(conn_); }
  // The database as the server names it (it logs on as its own role).
  std::string Conninfo(const std::string& database) const { return where_ + " dbname=" + database; }
  std::string Value(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    std::string value = status == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const std::string error = PQresultErrorMessage(r);
    PQclear(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw std::runtime_error(sql + ": " + error);
    return value;
  }

 private:
  std::string where_;
  PGconn* conn_;
};

// The server's figures from /proc.
struct ServerFigures {
  double rss_mb = 0;
  int threads = 0, connections = 0;
};

ServerFigures Measure(pid_t server, int port) {
  ServerFigures f;
  std::ifstream status("/proc/" + std::to_string(server) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) f.rss_mb = std::atof(line.c_str() + 6) / 1024;
    if (line.rfind("Threads:", 0) == 0) f.threads = std::atoi(line.c_str() + 8);
  }
  // Established connections whose local end is the server's port.
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream tcp("/proc/net/tcp");
  for (std::string line; std::getline(tcp, line);) {
    std::istringstream in(line);
    std::string slot, from, to, state;
    in >> slot >> from >> to >> state;
    if (from == local && state == "01") ++f.connections;
  }
  return f;
}

pid_t Spawn(const std::vector<std::string>& args, int in_fd, int out_fd, const std::string& output) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // the benchmark's end, however it comes, ends them
  if (in_fd >= 0) dup2(in_fd, 0);
  if (out_fd >= 0) dup2(out_fd, 1);
  if (!output.empty()) {
    if (std::FILE* f = std::fopen(output.c_str(), "w")) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// A client process with its command and answer pipes.
struct ClientProcess {
  pid_t pid = 0;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> out_buf, in_buf;
  std::unique_ptr<std::ostream> commands;
  std::unique_ptr<std::istream> answers;
};

// The answers of one command sent to every process: failures and merged latencies.
struct Answers {
  int failures = 0;
  LatencyHistogram latencies;
};

Answers Collect(std::vector<ClientProcess>& processes) {
  Answers all;
  for (ClientProcess& p : processes) {
    std::string line;
    if (!std::getline(*p.answers, line)) throw std::runtime_error("a client process ended early");
    std::istringstream in(line);
    std::string done;
    int failures = 0;
    in >> done >> failures;
    if (done != "done") throw std::runtime_error("client process: " + line);
    all.failures += failures;
    all.latencies.AddText(in);
  }
  return all;
}

void Send(ClientProcess& p, const std::string& command) { *p.commands << command << std::endl; }

// Bare database connections (connect, one statement, close), `in_flight` at a time: what a
// new client's own backend costs this machine at the least, beside the logins.
struct BareConnections {
  LatencyHistogram latencies;
  double per_second = 0;
};

BareConnections ConnectBare(const std::string& conninfo, int count, int in_flight) {
  BareConnections bare;
  std::mutex mutex;
  std::atomic<int> next{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < in_flight; ++t) {
    threads.emplace_back([&] {
      LatencyHistogram mine;
      while (next++ < count) {
        const auto from = std::chrono::steady_clock::now();
        PGconn* conn = PQconnectdb(conninfo.c_str());
        if (PQstatus(conn) == CONNECTION_OK) PQclear(PQexec(conn, "SELECT 1"));
        PQfinish(conn);
        mine.Add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count());
      }
      std::lock_guard lock(mutex);
      bare.latencies.Merge(mine);
    });
  }
  for (std::thread& t : threads) t.join();
  bare.per_second = count / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return bare;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--client") {
    return talvex::bench::RunLoadClient(argv[2], argv[3], std::cin, std::cout);
  }
  pid_t server = 0;
  std::string database;
  fs::path folder;
  int status = 0;
  try {
    const Options o = Parse(argc, argv);
    alarm(kBoundSeconds);  // SIGALRM ends the run; the children follow (their death signal)
    talvex::host::RaiseOpenFileLimit();
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path server_program = self.parent_path().parent_path() / "server" / "talvex-server";

    // A database of its own, with a password for the admin.
    Cluster cluster("postgres");
    database = "talvex_load_" + std::to_string(getpid());
    cluster.Value("CREATE DATABASE " + database + " TEMPLATE talvex_template");
    Cluster load(database);
    load.Value(std::string("UPDATE contacts SET password = '") + kPassword + "' WHERE login = 'admin'");

    char folder_template[] = "/tmp/talvex-load-XXXXXX";
    folder = mkdtemp(folder_template);
    const fs::path settings = folder / "talvex.reg";
    {
      const std::string service = cluster.Conninfo(database);
      std::ofstream reg(settings);
      reg << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n"
          << "\"ServiceName\"=\"" << service << "\"\n\"UserName\"=\"" << talvex::testing::ServerRole() << "\"\n\"Password\"=\"\"\n"
          << "\"Descr\"=\"load\"\n";
      if (o.warm >= 0) {
        char dword[16];
        std::snprintf(dword, sizeof dword, "%08x", static_cast<unsigned>(o.warm));
        reg << "\"WarmSessions\"=dword:" << dword << "\n";
      }
      reg
          // Objects of clients that left go after half a minute, within the settle time.
          << "\"ObjectGraceSeconds\"=dword:0000001e\n\n"
          << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\LOAD]\n"
          << "\"ServiceName\"=\"" << service << "\"\n\"UserName\"=\"" << talvex::testing::ServerRole() << "\"\n\"Password\"=\"\"\n"
          << "\"Descr\"=\"load\"\n";
    }
    const int port = talvex::testing::FreePort();
    const std::string address = "corbaloc::127.0.0.1:" + std::to_string(port) + "/KernelFactory";
    server = Spawn({server_program.string(), "--settings", settings.string(), "--log-dir", (folder / "LOG").string(),
                    "-ORBendPoint", "giop:tcp:127.0.0.1:" + std::to_string(port)},
                   -1, -1, (folder / "server.out").string());
    int probe = -1;
    for (int i = 0; i < 300 && (probe = talvex::testing::ConnectTo(port)) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (probe < 0) throw std::runtime_error("the server did not start: see " + folder.string());
    close(probe);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the main session logs on
    // A stock asked for is full before the clients come (within a minute).
    for (int i = 0; o.warm > 0 && i < 600; ++i) {
      const int backends = std::atoi(
          load.Value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'idle'").c_str());
      if (backends >= o.warm) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const ServerFigures idle = Measure(server, port);

    std::vector<ClientProcess> processes(static_cast<size_t>(o.processes));
    for (ClientProcess& p : processes) {
      int to_child[2], from_child[2];
      // Close-on-exec: a later client process must not hold an earlier one's input open (it
      // would never see the end of it). dup2 gives the child its own ends without the flag.
      if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      p.pid = Spawn({self.string(), "--client", address, kPassword}, to_child[0], from_child[1], "");
      close(to_child[0]);
      close(from_child[1]);
      p.out_buf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(to_child[1], std::ios::out);
      p.in_buf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(from_child[0], std::ios::in);
      p.commands = std::make_unique<std::ostream>(p.out_buf.get());
      p.answers = std::make_unique<std::istream>(p.in_buf.get());
    }

    // Logins one at a time, from one process; those clients leave again.
    std::vector<ClientProcess> first(1);
    first[0] = std::move(processes[0]);
    Send(first[0], "login 20 1");
    const Answers alone = Collect(first);
    Send(first[0], "leave");
    int failures = alone.failures + Collect(first).failures;
    processes[0] = std::move(first[0]);
    std::printf("login, one at a time: median %.1f ms, p99 %.1f ms (%d failed)\n", alone.latencies.Quantile(0.5),
                alone.latencies.Quantile(0.99), alone.failures);
    const std::string as_server = cluster.Conninfo(database) + " user=" + talvex::testing::ServerRole();
    const BareConnections bare_alone = ConnectBare(as_server, 20, 1);
    const BareConnections bare_flight = ConnectBare(as_server, 200, o.in_flight);
    std::printf("bare database connection (connect, one statement, close): one at a time median %.1f ms; "
                "%d at a time median %.1f ms, %.0f a second\n",
                bare_alone.latencies.Quantile(0.5), o.in_flight, bare_flight.latencies.Quantile(0.5),
                bare_flight.per_second);
    std::printf("server idle: RSS %.1f MB, %d threads\n\n", idle.rss_mb, idle.threads);
    std::printf("%8s | %-26s | %-26s | %-32s | %8s %8s %8s %9s\n", "clients", "login, 20 in flight (ms)",
                "keep-alive back to back", "keep-alive paced", "RSS MB", "threads", "conns", "backends");
    std::printf("%8s | %8s %8s %8s | %10s %7s %7s | %9s %7s %7s %7s | %8s %8s %8s %9s\n", "", "median", "p99", "failed",
                "calls/s", "p99 ms", "failed", "calls/s", "p99 ms", "max ms", "failed", "", "", "", "/client");

    double peak_rss = idle.rss_mb;
    bool all_in = true;
    int logged_in = 0;
    ServerFigures at_most{};
    Answers last_logins, last_paced;
    for (int size : {50, 200, o.clients}) {
      if (size > o.clients || size <= logged_in) continue;
      const int more = size - logged_in;
      const int per_flight = std::max(1, o.in_flight / o.processes);
      for (size_t i = 0; i < processes.size(); ++i) {
        const int share = more / o.processes + (static_cast<int>(i) < more % o.processes ? 1 : 0);
        Send(processes[i], "login " + std::to_string(share) + " " + std::to_string(per_flight));
      }
      const Answers logins = Collect(processes);
      logged_in += static_cast<int>(logins.latencies.Count());
      all_in = all_in && logins.failures == 0;

      for (ClientProcess& p : processes) Send(p, "b2b " + std::to_string(o.seconds));
      const Answers b2b = Collect(processes);
      for (ClientProcess& p : processes) Send(p, "paced " + std::to_string(o.rate) + " " + std::to_string(o.seconds));
      const Answers paced = Collect(processes);
      // Read once the calls are over, with every client still connected: the kernel's walk of
      // a few thousand sockets in /proc/net/tcp held the paced calls it ran beside.
      const ServerFigures f = Measure(server, port);
      const double backends = std::atof(load.Value("SELECT count(*) - 1 FROM pg_stat_activity WHERE datname = current_database()").c_str());
      peak_rss = std::max(peak_rss, f.rss_mb);
      failures += logins.failures + b2b.failures + paced.failures;
      at_most = f;
      last_logins = logins;
      last_paced = paced;
      std::printf("%8d | %8.1f %8.1f %8d | %10.0f %7.2f %7d | %9.0f %7.2f %7.1f %7d | %8.1f %8d %8d %9.2f\n", logged_in,
                  logins.latencies.Quantile(0.5), logins.latencies.Quantile(0.99), logins.failures,
                  static_cast<double>(b2b.latencies.Count()) / o.seconds, b2b.latencies.Quantile(0.99), b2b.failures,
                  static_cast<double>(paced.latencies.Count()) / o.seconds, paced.latencies.Quantile(0.99),
                  paced.latencies.Max(), paced.failures, f.rss_mb, f.threads, f.connections,
                  logged_in > 0 ? backends / logged_in : 0.0);
      std::fflush(stdout);
    }

    for (ClientProcess& p : processes) Send(p, "leave");
    failures += Collect(processes).failures;
    for (ClientProcess& p : processes) {
      p.commands.reset();
      p.out_buf.reset();  // end of input: the process ends
      waitpid(p.pid, nullptr, 0);
    }
    const double left_rss = Measure(server, port).rss_mb;
    std::this_thread::sleep_for(std::chrono::duration<double>(o.settle));
    const double settled_rss = Measure(server, port).rss_mb;
    std::printf("\nserver RSS: idle %.1f MB, peak %.1f MB, when the clients left %.1f MB, %.0f s later %.1f MB\n",
                idle.rss_mb, peak_rss, left_rss, o.settle, settled_rss);

    std::printf("\nall %d logged in: %s; failed calls: %d\n", o.clients, all_in && logged_in == o.clients ? "yes" : "NO",
                failures);
    const double in_flight_median = last_logins.latencies.Quantile(0.5),
                 bare_median = bare_flight.latencies.Quantile(0.5);
    std::printf("paced p99 %.2f ms (goal <= 20); server threads %d for %d connections; login median alone %.1f ms "
                "(goal <= 15), with %d in flight %.1f ms (goal <= 50; a bare connection %d at a time %.1f ms, "
                "login / bare = %.2f); RSS %.1f MB above idle after %.0f s (goal <= 64)\n",
                last_paced.latencies.Quantile(0.99), at_most.threads, at_most.connections,
                alone.latencies.Quantile(0.5), o.in_flight, in_flight_median, o.in_flight, bare_median,
                bare_median > 0 ? in_flight_median / bare_median : 0.0, settled_rss - idle.rss_mb, o.settle);
    status = failures == 0 && all_in ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load_bench: %s\n", e.what());
    status = 1;
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  if (!database.empty()) {
    try {
      Cluster("postgres").Value("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "load_bench: %s\n", e.what());
    }
  }
  if (!folder.empty() && status == 0) fs::remove_all(folder);
  if (!folder.empty() && status != 0) std::fprintf(stderr, "load_bench: the server's log is in %s\n", folder.c_str());
  return status;
}
