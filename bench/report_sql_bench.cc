// The kernel's SQL report and SQL table against the same rows read by hand, in one run:
// GetRepBySql and GetSqlTable of 100,000 rows (integer, text, date, float) through TKernelStub
// to the kernel's test server, each against the same query prepared on a session of the
// bench's own and its rows packed into a compressed table (QueryToAnyArray), alternating call
// by call. Goal: at most 1.2 times. Then GetSqlTable and GetRepBySql of a 1.5 GiB result
// (1,536 rows of 1 MiB), refused as it passes the bound of one result (MaxResultBytes): the
// server's peak memory growth beside the bound. Then ten GetSqlTable calls of one user, each
// holding a first row of 40 MB while its statement sleeps: how many held their rows, the
// server's peak growth and what it holds once they ended, beside its budget (ResultMemoryBytes,
// a quarter of it a user).
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/report_sql_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "platform/call/call_memory.h"
#include "bench/bench_support.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "platform/db/result_bounds.h"
#include "platform/testing/process_memory.h"
#include "server/core/tables/query_table.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace {

namespace kt = talvex::kernel::testing;
using talvex::Variant;
using talvex::bench::Recorder;
using talvex::bench::Stopwatch;
using talvex::db::Query;
using talvex::db::Session;
using talvex::remote::IKernel;

constexpr int kRows = 100000;
constexpr const char* kReport = "select id, name, made, amount from report_sql_rows order by id";

void InstallData(Session& db) {
  for (const char* sql : {
           "create table report_sql_rows (id integer, name text, made date, amount float8)",
           "insert into report_sql_rows select g, 'строка отчета ' || g,"
           " timestamp '2024-01-01' + g * interval '1 minute', g * 1.25"
           " from generate_series(1, 100000) g",
           "analyze report_sql_rows"}) {
    Query q(&db);
    q.SetSQL(sql);
    q.Execute();
  }
  db.Commit();
}

// The kernel's call `run` (it answers the row count, with list and emsg) against the prepared
// query packed by hand.
template <typename Run>
void CompareWithPreparedQuery(benchmark::State& state, Run run) {
  kt::KernelServer& server = kt::KernelServer::Get();
  auto kernel = server.NewKernel();
  const kt::Registration client = kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword);
  if (client.result != 0) {
    state.SkipWithError("the client did not register");
    return;
  }
  Session direct;
  direct.LogOn(talvex::testing::ServerRole(), "", server.Conninfo());
  Query query(&direct);
  query.SetSQL(kReport);

  Variant list, names, packed;
  std::string emsg;
  int32_t rows = 0;
  const auto report = [&] { run(*kernel, list, names, emsg, rows); };
  const auto by_hand = [&] { talvex::core::QueryToAnyArray(query, packed); };
  report();  // prepared on both sides
  by_hand();
  if (rows != kRows) {
    state.SkipWithError(("the report answered " + std::to_string(rows) + " " + emsg).c_str());
    return;
  }
  Stopwatch report_time, hand_time;
  for (auto _ : state) {
    report_time.Time(report);
    hand_time.Time(by_hand);
  }
  kernel->Call<&IKernel::DisconnectUser>();
  const double n = static_cast<double>(state.iterations());
  state.counters["report_ms"] = report_time.Milliseconds(n);
  state.counters["hand_ms"] = hand_time.Milliseconds(n);
  state.counters["ratio"] = report_time.Milliseconds(n) / hand_time.Milliseconds(n);
  state.counters["list_kib"] = static_cast<double>(list.Bytes().size()) / 1024;
}

void BM_SqlReportVsPreparedQuery(benchmark::State& state) {
  CompareWithPreparedQuery(state, [](talvex::remote::TKernelStub& kernel, Variant& list,
                                     Variant& names, std::string& emsg, int32_t& rows) {
    kernel.Call<&IKernel::GetRepBySql>(std::string(kReport), list, names, Variant(), emsg, 0,
                                       rows);
  });
}

void BM_SqlTableVsPreparedQuery(benchmark::State& state) {
  CompareWithPreparedQuery(state, [](talvex::remote::TKernelStub& kernel, Variant& list,
                                     Variant& names, std::string& emsg, int32_t& rows) {
    kernel.Call<&IKernel::GetSqlTable>(std::string(kReport), list, names, emsg, rows);
  });
}

BENCHMARK(BM_SqlReportVsPreparedQuery)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);
BENCHMARK(BM_SqlTableVsPreparedQuery)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);

// A 1.5 GiB result refused by the kernel's server: its peak memory growth, against the bound.
void ReportRefusalPeaks() {
  kt::KernelServer& server = kt::KernelServer::Get();
  auto kernel = server.NewKernel();
  if (kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword).result != 0) return;
  const std::string huge = "select repeat('x', 1048576) as name, g as cnt from generate_series(1, 1536) g";
  const std::pair<const char*, bool> calls[] = {{"GetSqlTable", true}, {"GetRepBySql", false}};
  for (const auto& [name, table] : calls) {
    Variant list, names;
    std::string emsg;
    int32_t rc = 0;
    const long resident = talvex::testing::ProcessMemoryKib(server.ServerPid(), "VmRSS");
    talvex::testing::ResetPeakMemory(server.ServerPid());
    if (table) {
      kernel->Call<&IKernel::GetSqlTable>(huge, list, names, emsg, rc);
    } else {
      kernel->Call<&IKernel::GetRepBySql>(huge, list, names, Variant(), emsg, 0, rc);
    }
    const long peak = talvex::testing::ProcessMemoryKib(server.ServerPid(), "VmHWM");
    std::printf("%s of 1.5 GiB: RCode %d, the server's peak memory +%.0f MiB against the bound of %.0f MiB (%s)\n",
                name, rc, static_cast<double>(peak - resident) / 1024,
                static_cast<double>(talvex::db::kDefaultMaxResultBytes) / (1 << 20), emsg.c_str());
  }
  kernel->Call<&IKernel::DisconnectUser>();
}

// Ten calls of one user holding large rows at once in the kernel's server.
void ReportHeldCallsMemory() {
  kt::KernelServer& server = kt::KernelServer::Get();
  std::vector<std::unique_ptr<talvex::remote::TKernelStub>> kernels;
  for (int i = 0; i < 10; ++i) {
    kernels.push_back(server.NewKernel());
    if (kt::LogIn(*kernels.back(), kt::kAdminLogin, kt::kAdminPassword).result != 0) return;
  }
  const std::string held =
      "select case when g = 1 then repeat('x', 40000000) else 'y' end as name from generate_series(1, 3) g"
      " where g < 3 or pg_sleep(5)::text = ''";
  const long idle = talvex::testing::ProcessMemoryKib(server.ServerPid(), "VmRSS");
  talvex::testing::ResetPeakMemory(server.ServerPid());
  std::vector<int32_t> rcodes(kernels.size());
  std::vector<std::thread> calls;
  for (std::size_t i = 0; i < kernels.size(); ++i) {
    calls.emplace_back([&, i] {
      Variant list, names;
      std::string emsg;
      kernels[i]->Call<&IKernel::GetSqlTable>(held, list, names, emsg, rcodes[i]);
    });
  }
  for (std::thread& call : calls) call.join();
  int admitted = 0;
  for (int32_t rc : rcodes) admitted += rc == 3;
  const long peak = talvex::testing::ProcessMemoryKib(server.ServerPid(), "VmHWM");
  long settled = talvex::testing::ProcessMemoryKib(server.ServerPid(), "VmRSS");
  for (int i = 0; i < 100 && settled - idle > 64 * 1024; ++i) {  // the server's tick trims after a few seconds
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    settled = talvex::testing::ProcessMemoryKib(server.ServerPid(), "VmRSS");
  }
  std::printf("ten held GetSqlTable calls of one user: %d held their rows of 40 MB (the rest refused), the server's "
              "peak +%.0f MiB, +%.0f MiB once they ended, against a budget of %.0f MiB (%.0f MiB a user)\n",
              admitted, static_cast<double>(peak - idle) / 1024, static_cast<double>(settled - idle) / 1024,
              static_cast<double>(talvex::call::kDefaultMemoryBytes) / (1 << 20),
              static_cast<double>(talvex::call::kDefaultMemoryBytes) / (1 << 20) *
                  talvex::call::kDefaultHolderSharePercent / 100);
  for (auto& kernel : kernels) kernel->Call<&IKernel::DisconnectUser>();
}

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  benchmark::Initialize(&argc, argv);
  kt::KernelServer& server = kt::KernelServer::Get();  // the child first: it forks
  InstallData(server.Db());
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::map<std::string, double>& c = recorder.counters;
  const std::pair<const char*, std::string> benches[] = {
      {"GetRepBySql", "BM_SqlReportVsPreparedQuery"}, {"GetSqlTable", "BM_SqlTableVsPreparedQuery"}};
  for (const auto& [name, key] : benches) {
    if (!c.count(key + ".ratio")) continue;
    std::printf(
        "%s of %d rows (integer, text, date, float) over IIOP %.1f ms, prepared query "
        "packed by hand %.1f ms, report / by hand = %.2f (goal <= 1.2); %.0f KiB packed\n",
        name, kRows, c[key + ".report_ms"], c[key + ".hand_ms"], c[key + ".ratio"],
        c[key + ".list_kib"]);
  }
  ReportRefusalPeaks();
  ReportHeldCallsMemory();
  benchmark::Shutdown();
  return 0;
}
