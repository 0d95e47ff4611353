// The watch of the clients' backends' memory and temporary disk (server/core/sessions/
// backend_watch.h) at many backends: N idle client sessions of the server's role (a tenth of
// them with a temporary table, a contact for every 32), each registered as a user's backend,
// and the watch looking at them once a period with bounds none of them passes. Prints the
// looks' times (goal: the median and the slowest within a quarter of the 250 ms period, so
// that the period never stretches) beside their parts done by hand: one read of /proc per
// backend, and the two statements on a guard connection.
// Plain program: build/bench/backend_watch_bench [N...] (250 when none), on the test
// cluster (at most about 280 backends); more on the run cluster, whose max_connections is
// 2,200: TALVEX_TEST_PG="$TALVEX_RUN_PG" build/bench/backend_watch_bench 500 1000 2100
// (about 4 MB of memory a backend).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/core/sessions/backend_watch.h"
#include "server/core/sessions/process_memory.h"
#include "server/core/settings/settings.h"

namespace {

using talvex::core::BackendWatch;
using talvex::core::UserBackends;
using Clock = std::chrono::steady_clock;

// N sessions of the server's role, logged on eight at a time; a tenth make a temporary table.
std::vector<std::shared_ptr<talvex::db::Session>> OpenSessions(const std::string& conninfo, int n) {
  std::vector<std::shared_ptr<talvex::db::Session>> sessions(n);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < n; i += 8) {
        auto s = std::make_shared<talvex::db::Session>();
        s->SetThreadSafe(true);
        s->LogOn(talvex::testing::ServerRole(), "", conninfo);
        if (i % 10 == 0) {
          talvex::db::Query make(s.get());
          make.SetSQL("create temp table bench_rows as select g from generate_series(1, 1000) g");
          make.Execute();
          s->Commit();
        }
        sessions[i] = std::move(s);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return sessions;
}

void Measure(const talvex::testing::TestDatabase& database, int n) {
  const auto sessions = OpenSessions(database.conninfo(), n);
  UserBackends others;
  std::vector<UserBackends::Registration> counted;
  for (int i = 0; i < n; ++i) counted.push_back(others.Add(0, i / 32, sessions[i]));

  // The parts by hand: /proc for each backend, the guard's two statements.
  const auto proc_start = Clock::now();
  long long held = 0;
  for (const auto& s : sessions) held += talvex::core::PrivateBytes(s->Sid()).value_or(0);
  const double proc_ms = talvex::bench::Since(proc_start);
  talvex::db::Session guard;
  guard.LogOn(talvex::core::kDefaultGuardUserName, "", database.conninfo());
  double workers_ms = 1e9, disk_ms = 1e9;
  for (int round = 0; round < 5; ++round) {
    for (const auto& [sql, best] : {std::pair<const char*, double*>{"select pid, leader_pid from parallel_workers$()",
                                                                      &workers_ms},
                                    {"select backend_id, pid, bytes from temp_disk_held$()", &disk_ms}}) {
      talvex::db::Query q(&guard);
      q.SetSQL(sql);
      const auto start = Clock::now();
      q.Execute();
      while (!q.Eof()) q.Next();
      *best = std::min(*best, talvex::bench::Since(start));
    }
  }

  talvex::core::TOSCM oscm;
  constexpr long long kNone = 1LL << 50;  // bounds no backend passes
  BackendWatch watch(oscm, others, {kNone, kNone, kNone, kNone, 100});
  std::vector<double> looks;
  for (long long seen = 0; looks.size() < 20;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (watch.Looks() == seen) continue;
    seen = watch.Looks();
    looks.push_back(watch.LastLook().count() / 1000.0);
  }
  watch.Stop();
  std::printf("%5d backends (%lld MB private): look median %.1f ms, slowest %.1f ms (goal: at most 62.5); "
              "by hand /proc %.1f ms, parallel_workers$ %.1f ms, temp_disk_held$ %.1f ms\n",
              n, held >> 20, talvex::bench::Median(looks), *std::max_element(looks.begin(), looks.end()), proc_ms,
              workers_ms, disk_ms);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {250};
  talvex::testing::TestDatabase database;
  // The watch's services: the bench's database, the server's role and its guard's.
  const std::filesystem::path settings =
      std::filesystem::temp_directory_path() / ("backend_watch_bench_" + std::to_string(getpid()) + ".reg");
  {
    const std::string logon = "\"ServiceName\"=\"" + database.conninfo() + "\"\n\"UserName\"=\"" +
                              talvex::testing::ServerRole() + "\"\n\"Password\"=\"\"\n";
    std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n"
                            << logon << "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\LOCAL]\n"
                            << logon;
  }
  talvex::core::SetSettingsFile(settings);
  for (const int n : counts) Measure(database, n);
  std::filesystem::remove(settings);
  return 0;
}
