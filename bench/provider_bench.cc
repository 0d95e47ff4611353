// The generic SQL provider against doing its work by hand, in one run, on 100,000 rows of an
// integer, a text, a date and a float:
//   - "SELECT" (a data set packet) against the same rows fetched by a direct prepared query
//     plus zlib level 1 of a body of the packet's body size (goal: at most 1.3 times);
//   - "SELECTAR" (a compressed table) against the same fetch plus packing the same table
//     (goal: at most 1.2 times);
//   - then "SELECTAR" of a 1.5 GiB result (1,536 rows of 1 MiB), refused as it passes the
//     bound of one result (MaxResultBytes): this process's peak memory growth beside the bound;
//   - then the memory of held calls under a budget of 256 MiB (a quarter a user) and a row bound
//     of 64 MiB: ten calls of one user and one each of two others, each holding a first row of
//     10 MB while its statement sleeps, and a row of two columns just under the bound four
//     times: this process's peak growth and what it holds once they end, beside the budget.
// The provider runs in this process on its own session, as an object's call does once the
// broker has read the request. Needs the local cluster: scripts/db up; eval "$(scripts/db env)";
// build/bench/provider_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/call/call_scope.h"
#include "bench/bench_support.h"
#include "platform/host/allocator.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/process_memory.h"
#include "platform/testing/test_database.h"
#include "platform/db/result_bounds.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/provider/generic_provider.h"
#include "server/provider/tests/provider_request.h"

namespace {

using talvex::bench::Recorder;
using talvex::bench::Stopwatch;

using talvex::Variant;
using talvex::db::Query;
using talvex::db::Session;
using talvex::db::Value;

std::unique_ptr<talvex::testing::TestDatabase> database;

constexpr int kRows = 100000;
constexpr char kSelect[] = "select id, name, made, amount from bench_provider order by id";


std::unique_ptr<Session> NewSession() {
  auto session = std::make_unique<Session>();
  session->LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  return session;
}

// Every value of every row, as a caller that uses the rows reads them.
std::vector<std::vector<Value>> FetchAll(Query& q) {
  q.Execute();
  std::vector<std::vector<Value>> rows;
  rows.reserve(kRows);
  for (; !q.Eof(); q.Next()) {
    std::vector<Value> row;
    row.reserve(q.FieldCount());
    for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Field(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The packet's body, inflated.
std::vector<uint8_t> PacketBody(const Variant& packet) {
  const std::vector<uint8_t>& bytes = packet.Bytes();
  int16_t header = 0;
  int32_t size = 0;
  std::memcpy(&header, bytes.data(), 2);
  std::memcpy(&size, bytes.data() + 2, 4);
  std::vector<uint8_t> body(size);
  uLongf length = size;
  uncompress(body.data(), &length, bytes.data() + header, bytes.size() - header);
  return body;
}

void BM_SelectVsFetchAndDeflate(benchmark::State& state) {
  const std::shared_ptr<Session> provider_session = NewSession();
  const auto on_session = [&] { return provider_session; };
  auto direct_session = NewSession();
  talvex::provider::GenericProvider provider;
  const Variant request = talvex::provider::testing::Request("SELECT", kSelect);
  Variant out, out1;
  provider.Run(on_session, request, out, Variant(), out1);
  const std::vector<uint8_t> body = PacketBody(out);
  std::vector<uint8_t> deflated(compressBound(body.size()));
  Query direct(direct_session.get());
  direct.SetSQL(kSelect);
  FetchAll(direct);  // prepared from here on, as the provider's statement is

  Stopwatch provider_time, direct_time;
  for (auto _ : state) {
    provider_time.Time([&] {
      benchmark::DoNotOptimize(provider.Run(on_session, request, out, Variant(), out1));
    });
    direct_time.Time([&] {
      benchmark::DoNotOptimize(FetchAll(direct));
      uLongf length = deflated.size();
      compress2(deflated.data(), &length, body.data(), body.size(), 1);
      benchmark::DoNotOptimize(length);
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["provider_ms"] = provider_time.Milliseconds(n);
  state.counters["direct_ms"] = direct_time.Milliseconds(n);
  state.counters["ratio"] = provider_time.Milliseconds(n) / direct_time.Milliseconds(n);
}

Variant ToVariant(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kInteger: return static_cast<int32_t>(v.AsInteger());
    case Value::Kind::kFloat: return v.AsFloat();
    case Value::Kind::kDate: return Variant::Date(v.AsDate().serial);
    case Value::Kind::kNull: return Variant();
    default: return v.AsString();
  }
}

void BM_SelectArrayVsFetchAndPack(benchmark::State& state) {
  const std::shared_ptr<Session> provider_session = NewSession();
  const auto on_session = [&] { return provider_session; };
  auto direct_session = NewSession();
  talvex::provider::GenericProvider provider;
  const Variant request = talvex::provider::testing::Request("SELECTAR", kSelect);
  Variant out, out1;
  provider.Run(on_session, request, out, Variant(), out1);
  Query direct(direct_session.get());
  direct.SetSQL(kSelect);
  FetchAll(direct);

  Stopwatch provider_time, direct_time;
  for (auto _ : state) {
    provider_time.Time([&] {
      benchmark::DoNotOptimize(provider.Run(on_session, request, out, Variant(), out1));
    });
    direct_time.Time([&] {
      const std::vector<std::vector<Value>> rows = FetchAll(direct);
      talvex::core::TAnyArray table = talvex::core::TAnyArray::CreateTyped(
          talvex::core::QueryFieldKinds(direct), talvex::core::NullAware::kOn);
      table.SetCount(static_cast<int32_t>(rows.size()));
      for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
          table.SetValue(static_cast<int32_t>(r), static_cast<int32_t>(c), ToVariant(rows[r][c]));
        }
      }
      benchmark::DoNotOptimize(table.SaveToVariant(true));
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["provider_ms"] = provider_time.Milliseconds(n);
  state.counters["direct_ms"] = direct_time.Milliseconds(n);
  state.counters["ratio"] = provider_time.Milliseconds(n) / direct_time.Milliseconds(n);
}

BENCHMARK(BM_SelectVsFetchAndDeflate)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_SelectArrayVsFetchAndPack)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);


void Report(std::map<std::string, double>& c, const std::string& bench, const char* what, double goal) {
  if (!c.count(bench + ".ratio")) return;
  std::printf("%s: provider %.1f ms, by hand %.1f ms, provider / by hand = %.2f (goal <= %.1f)\n", what,
              c[bench + ".provider_ms"], c[bench + ".direct_ms"], c[bench + ".ratio"], goal);
}

// The 1.5 GiB result refused: what it cost this process at its peak, against the bound.
void ReportRefusalPeak() {
  const std::shared_ptr<Session> session = NewSession();
  talvex::provider::GenericProvider provider;
  const Variant request = talvex::provider::testing::Request(
      "SELECTAR", "select repeat('x', 1048576) as name, g as cnt from generate_series(1, 1536) g");
  Variant out, out1;
  const long resident = talvex::testing::ProcessMemoryKib(getpid(), "VmRSS");
  talvex::testing::ResetPeakMemory(getpid());
  const int32_t rcode = provider.Run([&] { return session; }, request, out, Variant(), out1);
  const long peak = talvex::testing::ProcessMemoryKib(getpid(), "VmHWM");
  std::printf("\"SELECTAR\" of 1.5 GiB: RCode %d, peak memory +%.0f MiB against the bound of %.0f MiB\n", rcode,
              static_cast<double>(peak - resident) / 1024,
              static_cast<double>(talvex::db::MaxResultBytes()) / (1 << 20));
}

long ResidentKib() { return talvex::testing::ProcessMemoryKib(getpid(), "VmRSS"); }

// "SELECTAR" of `sql` in `holder`'s call on a session of its own: its RCode.
int32_t SelectArrayFor(const std::shared_ptr<talvex::call::Holder>& holder, const std::string& sql) {
  const std::shared_ptr<Session> session = NewSession();
  talvex::call::Scope call(holder, -1, true);
  talvex::provider::GenericProvider provider;
  Variant out, out1;
  return provider.Run([&] { return session; }, talvex::provider::testing::Request("SELECTAR", sql), out, Variant(),
                      out1);
}

// Calls that hold large rows, as a server's clients make them, under a small budget.
void ReportHeldCallsMemory() {
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  talvex::db::SetMaxResultBytes(64 * kMiB);
  talvex::call::SetMemoryBytes(256 * kMiB);
  talvex::call::SetHolderSharePercent(25);
  const std::string held =
      "select case when g = 1 then repeat('x', 10000000) else 'y' end as name from generate_series(1, 3) g"
      " where g < 3 or pg_sleep(5)::text = ''";
  const long idle = ResidentKib();
  talvex::testing::ResetPeakMemory(getpid());
  std::vector<std::shared_ptr<talvex::call::Holder>> users;
  for (int i = 0; i < 3; ++i) users.push_back(std::make_shared<talvex::call::Holder>());
  std::vector<int32_t> rcodes(12);
  std::vector<std::thread> calls;
  for (int i = 0; i < 12; ++i) {
    calls.emplace_back([&, i] { rcodes[i] = SelectArrayFor(users[i < 10 ? 0 : i - 9], held); });
  }
  for (std::thread& call : calls) call.join();
  int admitted = 0;
  for (int32_t rc : rcodes) admitted += rc == 3;
  const long peak = talvex::testing::ProcessMemoryKib(getpid(), "VmHWM");
  talvex::host::ReturnFreeMemory();  // as the server's tick does once calls stop
  std::printf("held calls: %d of 12 held their rows (the rest refused), peak +%.0f MiB, +%.0f MiB once they ended, "
              "against a budget of 256 MiB\n",
              admitted, static_cast<double>(peak - idle) / 1024, static_cast<double>(ResidentKib() - idle) / 1024);
  const auto admin = std::make_shared<talvex::call::Holder>();
  talvex::call::SetHolderSharePercent(100);
  for (int i = 0; i < 4; ++i) {
    const long before = ResidentKib();
    talvex::testing::ResetPeakMemory(getpid());
    const int32_t rc = SelectArrayFor(admin, "select repeat('a', 32000000) as a, repeat('b', 32000000) as b");
    const long row_peak = talvex::testing::ProcessMemoryKib(getpid(), "VmHWM");
    talvex::host::ReturnFreeMemory();
    std::printf("a row of 64 MB (bound 64 MiB), call %d: RCode %d, peak +%.0f MiB over what it held before, "
                "+%.0f MiB after it\n",
                i + 1, rc, static_cast<double>(row_peak - before) / 1024,
                static_cast<double>(ResidentKib() - before) / 1024);
  }
}

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  benchmark::Initialize(&argc, argv);
  database = std::make_unique<talvex::testing::TestDatabase>();
  database->LetRoleCreateInPublic();  // the bench's own tables, made as the server's role
  {
    auto session = NewSession();
    Query q(session.get());
    for (const std::string& sql :
         {std::string("create table bench_provider (id integer primary key, name varchar(40), made date, "
                      "amount float8)"),
          "insert into bench_provider select g, 'item number ' || g, date '2020-01-01' + g % 2000, g * 1.25 "
          "from generate_series(1, " + std::to_string(kRows) + ") g"}) {
      q.SetSQL(sql);
      q.Execute();
    }
    session->Commit();
  }
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  Report(recorder.counters, "BM_SelectVsFetchAndDeflate",
         "\"SELECT\" of 100000 rows against fetch + zlib level 1 of the body", 1.3);
  Report(recorder.counters, "BM_SelectArrayVsFetchAndPack",
         "\"SELECTAR\" of 100000 rows against fetch + packing the table", 1.2);
  ReportRefusalPeak();
  ReportHeldCallsMemory();
  database.reset();
  benchmark::Shutdown();
  return 0;
}
