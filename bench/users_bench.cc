// One tick of the dead-client sweep over a registry of 10,000 entries: all active, or only one
// in ten active (entries are never removed, so a long-running server mostly holds ended ones).
// And what one ended registration keeps in the registry for the server's life: the heap bytes
// of 10,000 logins with a desktop client's texts, registered and logged off one by one.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;

void BM_SweepTick(benchmark::State& state) {
  const int active_every = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("talvex_users_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  SetLogFolder(dir / "log");
  {
    TUsers users(dir / "USERLOG", nullptr);
    for (int i = 0; i < kEntries; ++i) {
      const int n = users.AddUser(i, "user" + std::to_string(i), "", "", 0, "127.0.0.1");
      if (i % active_every != 0) users.DropUser(n, false);
    }
    int ticks = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(users.DropDeadUsers());
      // Keep every client below the idle limit, outside the measurement.
      if (++ticks == TUsers::kIdleLimit) {
        state.PauseTiming();
        for (int i = 0; i < kEntries; i += active_every) users.NotifyByUser(i);
        ticks = 0;
        state.ResumeTiming();
      }
    }
    state.counters["active"] = kEntries / active_every;
    state.counters["entries/s"] = benchmark::Counter(static_cast<double>(kEntries),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SweepTick)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_EndedEntryBytes(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("talvex_users_bench_" + std::to_string(getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    SetLogFolder(dir / "log");
    state.ResumeTiming();
    {
      TUsers users(dir / "USERLOG", nullptr);
      const std::size_t before = mallinfo2().uordblks;
      for (int i = 0; i < kEntries; ++i) {
        const int n = users.AddUser(i, "ivanov" + std::to_string(i % 100), "Иванов Иван Иванович",
                                    "Пользователь", 0, "192.168.100.200");
        users.SetPeerHost(n, "192.168.100.200");
        users.DropUser(n, false);
      }
      const std::size_t after = mallinfo2().uordblks;
      state.counters["bytes/entry"] = static_cast<double>(after - before) / kEntries;
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_EndedEntryBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvex::core

BENCHMARK_MAIN();
