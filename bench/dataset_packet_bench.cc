// A whole result of 100,000 rows (integer, text, date, float) as the generic SQL provider
// answers it, against its floor, in one run:
//   - a data set packet (DataSetToVariant) against fetching the same rows through a prepared
//     query and zlib level 1 of a body of the packet's size (goal: at most 1.3 times);
//   - a packed table (QueryToAnyArray) against the same fetch and packing the same table by
//     hand (goal: at most 1.2 times); deflate (level 9) of the table's image, timed alone, is
//     taken off both, so that the table code's own time shows apart from zlib's.
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/dataset_packet_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/host/allocator.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/dataset_packet.h"
#include "server/core/tables/query_table.h"

namespace {

using talvex::bench::Recorder;
using talvex::bench::Stopwatch;

using talvex::Variant;
using talvex::db::Query;
using talvex::db::Session;
namespace core = talvex::core;

std::unique_ptr<talvex::testing::TestDatabase> database;
std::unique_ptr<Session> session;

constexpr char kSelect[] = "select id, name, made, amount from bench_rows order by id";


// The floor's fetch: every value of every row, through the same prepared statement.
void Fetch(Query& q, std::vector<talvex::db::Value>& values) {
  values.clear();
  q.Close();
  q.Execute();
  for (; !q.Eof(); q.Next()) {
    for (int i = 0; i < 4; ++i) values.push_back(q.FieldIsNull(i) ? talvex::db::Value() : q.Field(i));
  }
}

void BM_PacketVsFetchAndZlib(benchmark::State& state) {
  Query q(session.get());
  q.SetSQL(kSelect);
  Variant packet;
  core::DataSetToVariant(q, packet);
  const std::vector<uint8_t>& bytes = packet.Bytes();
  std::vector<uint8_t> body(static_cast<size_t>(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24));
  uLongf body_size = body.size();
  uncompress(body.data(), &body_size, bytes.data() + 8, bytes.size() - 8);
  std::vector<uint8_t> deflated(compressBound(body.size()));
  std::vector<talvex::db::Value> values;
  Stopwatch floor, packets;
  for (auto _ : state) {
    floor.Time([&] {
      Fetch(q, values);
      uLongf size = deflated.size();
      compress2(deflated.data(), &size, body.data(), body.size(), 1);
    });
    packets.Time([&] {
      Query select(session.get());
      select.SetSQL(kSelect);
      core::DataSetToVariant(select, packet);
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor.Milliseconds(n);
  state.counters["packet_ms"] = packets.Milliseconds(n);
  state.counters["ratio"] = packets.Milliseconds(n) / floor.Milliseconds(n);
  state.counters["packet_bytes"] = static_cast<double>(bytes.size());
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_PacketVsFetchAndZlib)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_TableVsFetchAndPack(benchmark::State& state) {
  Query q(session.get());
  q.SetSQL(kSelect);
  std::vector<talvex::db::Value> values;
  Stopwatch floor, tables, deflate;
  Variant image;
  std::vector<uint8_t> plain;  // the table's uncompressed image: deflate's input
  {
    Query select(session.get());
    select.SetSQL(kSelect);
    core::QueryToAnyArray(select, image, -201);
    core::TAnyArray table(core::NullAware::kOn);
    table.LoadFromVariant(image, true);
    plain = table.SaveToBuffer(false);
  }
  for (auto _ : state) {
    floor.Time([&] {
      Fetch(q, values);
      core::TAnyArray table = core::TAnyArray::CreateTyped(
          {core::akInteger, core::akString, core::akDateTime, core::akFloat}, core::NullAware::kOn);
      const auto rows = static_cast<int32_t>(values.size() / 4);
      table.SetCount(rows);
      for (int32_t r = 0; r < rows; ++r) {
        const talvex::db::Value* row = &values[static_cast<size_t>(r) * 4];
        table.SetValue(r, 0, Variant(static_cast<int32_t>(row[0].AsInteger())));
        table.SetValue(r, 1, Variant(row[1].AsString()));
        table.SetValue(r, 2, Variant::Date(row[2].AsDate().serial));
        table.SetValue(r, 3, Variant(row[3].AsFloat()));
      }
      image = table.SaveToVariant(true);
    });
    deflate.Time([&] {
      std::vector<uint8_t> out(compressBound(plain.size()));
      uLongf size = out.size();
      compress2(out.data(), &size, plain.data(), plain.size(), 9);
      benchmark::DoNotOptimize(out.data());
    });
    tables.Time([&] {
      Query select(session.get());
      select.SetSQL(kSelect);
      core::QueryToAnyArray(select, image, -201);
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor.Milliseconds(n);
  state.counters["table_ms"] = tables.Milliseconds(n);
  state.counters["ratio"] = tables.Milliseconds(n) / floor.Milliseconds(n);
  state.counters["deflate_ms"] = deflate.Milliseconds(n);
}
BENCHMARK(BM_TableVsFetchAndPack)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Keeps the medians' counters for the summary.

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  benchmark::Initialize(&argc, argv);
  database = std::make_unique<talvex::testing::TestDatabase>();
  database->LetRoleCreateInPublic();  // the bench's own tables, made as the server's role
  session = std::make_unique<Session>();
  session->LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  Query setup(session.get());
  setup.SetSQL("create table bench_rows (id integer, name varchar(60), made timestamp, amount float8)");
  setup.Execute();
  setup.SetSQL(
      "insert into bench_rows select i, 'Документ № ' || (i * 7919 % 100000) || ' от отдела кадров',"
      " timestamp '2023-03-15 00:00' + i * interval '1 hour', i * 1.25 from generate_series(1, 100000) i");
  setup.Execute();
  session->Commit();

  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto& c = recorder.counters;
  if (c.count("BM_PacketVsFetchAndZlib.ratio")) {
    std::printf("100000 rows as a data set packet %.1f ms, fetch + zlib level 1 of its body %.1f ms, ratio %.2f "
                "(goal <= 1.3)\n",
                c["BM_PacketVsFetchAndZlib.packet_ms"], c["BM_PacketVsFetchAndZlib.floor_ms"],
                c["BM_PacketVsFetchAndZlib.ratio"]);
  }
  if (c.count("BM_TableVsFetchAndPack.ratio")) {
    std::printf("100000 rows as a packed table %.1f ms, fetch + packing the same table %.1f ms, ratio %.2f "
                "(goal <= 1.2)\n",
                c["BM_TableVsFetchAndPack.table_ms"], c["BM_TableVsFetchAndPack.floor_ms"],
                c["BM_TableVsFetchAndPack.ratio"]);
    const double deflate = c["BM_TableVsFetchAndPack.deflate_ms"];
    const double own = c["BM_TableVsFetchAndPack.table_ms"] - deflate;
    const double floor_own = c["BM_TableVsFetchAndPack.floor_ms"] - deflate;
    std::printf("  of which deflate level 9 %.1f ms; without it: packed table %.1f ms, fetch + packing by hand "
                "%.1f ms, ratio %.2f\n",
                deflate, own, floor_own, own / floor_own);
  }
  session.reset();
  database.reset();
  benchmark::Shutdown();
  return 0;
}
