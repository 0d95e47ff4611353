// A site's load on one machine: talvex-server and client processes on loopback, each client
// with its own kernel object and connection, as desktop clients log in and keep alive. The
// server and the bare connections log on as scripts/run's server does (the server's role with
// its password, over the run cluster's Unix socket), the server with its default settings but
// the warm stock's size.
//   - logins one at a time beside bare database connections (connect, one statement, close)
//     one at a time;
//   - --cycles login and logout cycles, 20 in flight, with the server's RSS idle, at the peak
//     and 30 s after the cycles' clients went;
//   - at 50, 200 and 1,000 logged-in clients (each count from a fresh crowd): the logins, 20 in
//     flight, that brought the crowd to its count and as many more, logging out and in again,
//     as make 400; right after them, with the crowd connected, 200 bare connections 20 at a
//     time; keep-alive calls back to back (throughput, p99) and paced at 10 a second per
//     client (p99, maximum); the server's RSS, threads and client connections and the
//     database backends per client;
//   - the goals beside the figures. Memory per idle client is the RSS with the largest crowd
//     less the idle RSS before it came, over its clients. Each idle RSS is read once the warm
//     stock is full and what the phase before left has gone.
// It makes its own database on the run cluster (sized for a thousand clients; the test
// cluster is not) and drops it at the end; bounded in time, it stops by itself.
//   scripts/db up run; eval "$(scripts/db env)"; build/bench/load_bench [options]
// Options: --clients N (largest crowd, default 1000), --processes P (client processes, 10),
// --in-flight F (logins at once, 20), --seconds S (each keep-alive phase, 5), --rate R (paced
// calls a second per client, 10), --cycles C (login and logout cycles, 10000; 0 for none),
// --warm W (the server's stock of warm sessions, WarmSessions, 20; each phase waits until the
// stock is full), --server PATH (another build's talvex-server, to set two builds side by side).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_client.h"
#include "bench/load_client_group.h"
#include "bench/load_histogram.h"
#include "bench/load_server.h"
#include "platform/host/file_limit.h"

namespace {

namespace fs = std::filesystem;
using talvex::bench::Answers;
using talvex::bench::ClientGroup;
using talvex::bench::LatencyHistogram;
using talvex::bench::LoadDatabase;
using talvex::bench::LoadServer;
using talvex::bench::ServerFigures;
using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "load-bench";
constexpr int kBoundSeconds = 20 * 60;  // the whole run, whatever happens
constexpr int kLoginsPerCount = 400;    // logins timed at each count at least
constexpr int kBareCount = 200;         // bare connections at each count
constexpr int kAlone = 40;              // logins, and bare connections, one at a time
constexpr double kAfterCycles = 30;     // seconds from the cycles' end to the RSS read
// Seconds for the objects of a crowd that left to go and the heap to be trimmed (the server
// trims once three seconds passed without a call) before the next phase reads the idle RSS.
constexpr double kSettle = 5;

// The goals, as ratios to the machine's floor and as bounds.
constexpr double kGoalLoginP50 = 1.5, kGoalLoginP99 = 2.0, kGoalAlone = 1.5;
constexpr double kGoalKeepAliveMs = 20, kGoalKbPerClient = 100, kGoalMbAfterCycles = 10;

struct Options {
  int clients = 1000, processes = 10, in_flight = 20, warm = 20, cycles = 10000;
  double seconds = 5, rate = 10;
  std::string server;  // empty: the talvex-server of this build
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const double value = std::atof(argv[i + 1]);
    if (arg == "--server") o.server = argv[i + 1];
    else if (arg == "--clients") o.clients = static_cast<int>(value);
    else if (arg == "--processes") o.processes = static_cast<int>(value);
    else if (arg == "--in-flight") o.in_flight = static_cast<int>(value);
    else if (arg == "--seconds") o.seconds = value;
    else if (arg == "--rate") o.rate = value;
    else if (arg == "--cycles") o.cycles = static_cast<int>(value);
    else if (arg == "--warm") o.warm = static_cast<int>(value);
    else throw std::runtime_error("unknown option " + arg);
  }
  o.processes = std::clamp(o.processes, 1, std::max(1, o.clients));
  return o;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }
const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

// Bare database connections (connect, one statement, close), `in_flight` at a time: what a
// new client's own backend costs this machine at the least, beside the logins.
Answers ConnectBare(const std::string& conninfo, int count, int in_flight) {
  Answers all;
  std::mutex mutex;
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < in_flight; ++t) {
    threads.emplace_back([&] {
      Answers mine;
      while (next++ < count) {
        const auto from = Clock::now();
        PGconn* conn = PQconnectdb(conninfo.c_str());
        const bool connected = PQstatus(conn) == CONNECTION_OK;
        if (connected) PQclear(PQexec(conn, "SELECT 1"));
        PQfinish(conn);
        if (connected) {
          mine.latencies.Add(std::chrono::duration<double, std::micro>(Clock::now() - from).count());
        } else {
          ++mine.failures;
        }
      }
      std::lock_guard lock(mutex);
      all.Merge(mine);
    });
  }
  for (std::thread& t : threads) t.join();
  return all;
}

// What one run needs at hand: the server, its database and the client program.
struct Run {
  const Options& o;
  fs::path self;
  LoadDatabase& database;
  LoadServer& server;
  int failures = 0;

  std::string BareConninfo() const { return talvex::bench::Cluster::AsServerRole(database.name()); }
  ClientGroup Clients(int processes) const { return ClientGroup(self, server.address(), kPassword, processes); }
};

// Logins one at a time, and bare connections: the floor of a login alone. Answers login / bare
// at the median.
double MeasureAlone(Run& run) {
  run.database.WaitForIdle(run.o.warm);
  Answers logins;
  {
    ClientGroup one = run.Clients(1);
    logins = one.Share("login", kAlone, 1);
    run.failures += logins.failures + one.Each("leave").failures;
  }
  const Answers bare_answers = ConnectBare(run.BareConninfo(), kAlone, 1);
  const LatencyHistogram& bare = bare_answers.latencies;
  run.failures += bare_answers.failures;
  const double ratio = Ratio(logins.latencies.Quantile(0.5), bare.Quantile(0.5));
  std::printf("alone: login median %.1f ms, p99 %.1f ms (%d failed); bare connection median %.1f ms, p99 %.1f ms; "
              "login / bare %.2f\n",
              logins.latencies.Quantile(0.5), logins.latencies.Quantile(0.99), logins.failures, bare.Quantile(0.5),
              bare.Quantile(0.99), ratio);
  std::fflush(stdout);
  return ratio;
}

// RSS sampled until stopped: the peak of a phase.
class PeakSampler {
 public:
  explicit PeakSampler(const LoadServer& server)
      : thread_([this, &server] {
          while (!stop_) {
            const double rss = server.RssMb();
            peak_ = std::max(peak_.load(), rss);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}
  double Stop() {
    stop_ = true;
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

// The server's RSS before a phase: once the warm stock is full and what earlier phases left
// has gone.
double IdleRss(Run& run) {
  run.database.WaitForIdle(run.o.warm);
  std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
  return run.server.RssMb();
}

// Login and logout cycles; the RSS the server keeps 30 s after their clients went (their
// connections closed with their processes). Answers that RSS above the idle one before them.
double MeasureCycles(Run& run) {
  const double idle_rss = IdleRss(run);
  PeakSampler sampler(run.server);
  const auto start = Clock::now();
  Answers cycles;
  {
    ClientGroup group = run.Clients(run.o.processes);
    cycles = group.Share("cycles", run.o.cycles, run.o.in_flight);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double peak = sampler.Stop();
  std::this_thread::sleep_for(std::chrono::duration<double>(kAfterCycles));
  const double after = run.server.RssMb();
  run.failures += cycles.failures;
  std::printf("%d login and logout cycles, %d in flight: %.0f a second, login median %.1f ms, p99 %.1f ms "
              "(%d failed); server RSS idle %.1f MB, peak %.1f MB, %.0f s after %.1f MB\n",
              run.o.cycles, run.o.in_flight, Ratio(run.o.cycles, seconds), cycles.latencies.Quantile(0.5),
              cycles.latencies.Quantile(0.99), cycles.failures, idle_rss, peak, kAfterCycles, after);
  std::fflush(stdout);
  return after - idle_rss;
}

// The figures of one client count.
struct CountFigures {
  int clients = 0;
  double idle_rss = 0;  // before the crowd came
  Answers logins, b2b, paced, bare;
  ServerFigures server;
  double backends_per_client = 0;

  // Login over bare connection at a quantile.
  double LoginOverBare(double q) const { return Ratio(logins.latencies.Quantile(q), bare.latencies.Quantile(q)); }
};

void PrintCountHeader() {
  std::printf("\n%7s | %-40s | %-17s | %-24s | %-30s | %7s %7s %6s %8s\n", "", "login, in flight (ms; /b: / bare)",
              "bare, as many (ms)", "keep-alive back to back", "keep-alive paced", "RSS", "", "", "backends");
  std::printf("%7s | %6s %6s %6s %6s %6s %5s | %8s %8s | %9s %7s %6s | %8s %7s %6s %6s | %7s %7s %6s %8s\n", "clients",
              "count", "p50", "p99", "p50/b", "p99/b", "fail", "p50", "p99", "calls/s", "p99 ms", "fail", "calls/s",
              "p99 ms", "max ms", "fail", "MB", "threads", "conns", "/client");
}

void PrintCount(const CountFigures& c, double seconds) {
  const LatencyHistogram& l = c.logins.latencies;
  std::printf("%7d | %6llu %6.1f %6.1f %6.2f %6.2f %5d | %8.1f %8.1f | %9.0f %7.2f %6d | %8.0f %7.2f %6.1f %6d | "
              "%7.1f %7d %6d %8.2f\n",
              c.clients, static_cast<unsigned long long>(l.Count()), l.Quantile(0.5), l.Quantile(0.99),
              c.LoginOverBare(0.5), c.LoginOverBare(0.99), c.logins.failures, c.bare.latencies.Quantile(0.5),
              c.bare.latencies.Quantile(0.99),
              static_cast<double>(c.b2b.latencies.Count()) / seconds, c.b2b.latencies.Quantile(0.99), c.b2b.failures,
              static_cast<double>(c.paced.latencies.Count()) / seconds, c.paced.latencies.Quantile(0.99),
              c.paced.latencies.Max(), c.paced.failures, c.server.rss_mb, c.server.threads, c.server.connections,
              c.backends_per_client);
  std::fflush(stdout);
}

// " AT": the moment every client process starts its keep-alive clock, a second from now
// (the monotonic clock is one for every process), time enough for a thousand threads to start
// and make their first calls.
std::string KeepAliveStart() {
  const auto at = Clock::now() + std::chrono::seconds(1);
  std::string text(" ");
  text += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
  return text;
}

// A crowd of `count` clients from fresh processes: its logins (and log-outs and logins again
// up to kLoginsPerCount), then bare connections with the crowd connected, the keep-alives and
// the server's figures; the crowd leaves and its processes end.
CountFigures MeasureCount(Run& run, int count) {
  const Options& o = run.o;
  CountFigures c;
  c.idle_rss = IdleRss(run);
  ClientGroup group = run.Clients(std::min(o.processes, count));
  c.logins = group.Share("login", count, o.in_flight);
  c.clients = count - c.logins.failures;
  c.logins.Merge(group.Share("relogin", std::max(0, kLoginsPerCount - count), o.in_flight));
  c.bare = ConnectBare(run.BareConninfo(), kBareCount, o.in_flight);
  c.b2b = group.Each("b2b " + std::to_string(o.seconds) + KeepAliveStart());
  c.paced = group.Each("paced " + std::to_string(o.rate) + " " + std::to_string(o.seconds) + KeepAliveStart());
  // Read once the calls are over, with every client still connected: the kernel's walk of a
  // few thousand sockets in /proc/net/tcp held the paced calls it ran beside.
  c.server = run.server.Measure();
  c.backends_per_client = Ratio(run.database.Backends(), c.clients);
  run.failures += c.logins.failures + c.bare.failures + c.b2b.failures + c.paced.failures;
  run.failures += group.Each("leave").failures;
  return c;
}

void PrintGoals(const std::vector<CountFigures>& counts, double alone_ratio, double after_cycles_mb, const Options& o) {
  std::printf("\ngoals at --warm %d (the figures of this run beside them):\n", o.warm);
  for (const CountFigures& c : counts) {
    const double p50 = c.LoginOverBare(0.5), p99 = c.LoginOverBare(0.99);
    std::printf("  %4d clients: login %d in flight / bare %d at a time: p50 %.2f (<= %.1f), p99 %.2f (<= %.1f): %s\n",
                c.clients, o.in_flight, o.in_flight, p50, kGoalLoginP50, p99, kGoalLoginP99,
                Verdict(p50 <= kGoalLoginP50 && p99 <= kGoalLoginP99));
  }
  std::printf("  login alone / bare alone: %.2f (<= %.1f): %s\n", alone_ratio, kGoalAlone,
              Verdict(alone_ratio <= kGoalAlone));
  if (!counts.empty()) {
    const CountFigures& top = counts.back();
    const double b2b = top.b2b.latencies.Quantile(0.99), paced = top.paced.latencies.Quantile(0.99);
    std::printf("  keep-alive p99 at %d clients: back to back %.2f ms, paced %.2f ms (<= %.0f ms): %s\n", top.clients,
                b2b, paced, kGoalKeepAliveMs, Verdict(b2b <= kGoalKeepAliveMs && paced <= kGoalKeepAliveMs));
    const double kb = Ratio((top.server.rss_mb - top.idle_rss) * 1024, top.clients);
    std::printf("  memory per idle client at %d (RSS %.1f MB idle before them, %.1f MB with them): "
                "%.0f KB (<= %.0f KB): %s\n",
                top.clients, top.idle_rss, top.server.rss_mb, kb, kGoalKbPerClient, Verdict(kb <= kGoalKbPerClient));
  }
  if (o.cycles > 0) {
    std::printf("  RSS %.0f s after %d cycles: %.1f MB above idle (<= %.0f MB): %s\n", kAfterCycles, o.cycles,
                after_cycles_mb, kGoalMbAfterCycles, Verdict(after_cycles_mb <= kGoalMbAfterCycles));
  }
}

int RunBench(const Options& o) {
  alarm(kBoundSeconds);  // SIGALRM ends the run; the children follow (their death signal)
  talvex::host::RaiseOpenFileLimit();
  const fs::path self = fs::read_symlink("/proc/self/exe");
  char folder_template[] = "/tmp/talvex-load-XXXXXX";
  const fs::path folder = mkdtemp(folder_template);
  int failures = 0;
  try {
    LoadDatabase database(kPassword);
    const fs::path program =
        o.server.empty() ? self.parent_path().parent_path() / "server" / "talvex-server" : fs::path(o.server);
    LoadServer server(program, folder, database.name(), o.warm);
    Run run{o, self, database, server};
    database.WaitForIdle(o.warm);
    const ServerFigures idle = server.Measure();
    std::printf("server idle: RSS %.1f MB, %d threads\n", idle.rss_mb, idle.threads);

    const double alone_ratio = MeasureAlone(run);
    const double after_cycles = o.cycles > 0 ? MeasureCycles(run) : 0;
    PrintCountHeader();
    std::vector<CountFigures> counts;
    for (int count : {50, 200, o.clients}) {
      if (count > o.clients || (!counts.empty() && count <= counts.back().clients)) continue;
      counts.push_back(MeasureCount(run, count));
      PrintCount(counts.back(), o.seconds);
    }
    PrintGoals(counts, alone_ratio, after_cycles, o);
    failures = run.failures;
    std::printf("\nfailed calls: %d\n", failures);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load_bench: %s; the server's log is in %s\n", e.what(), folder.c_str());
    return 1;
  }
  if (failures != 0) {
    std::fprintf(stderr, "load_bench: the server's log is in %s\n", folder.c_str());
    return 1;
  }
  fs::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--client") {
    return talvex::bench::RunLoadClient(argv[2], argv[3], std::cin, std::cout);
  }
  try {
    return RunBench(Parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load_bench: %s\n", e.what());
    return 1;
  }
}
