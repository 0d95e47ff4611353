// The access layer against raw libpq on the same database, in one run:
//   - the same prepared select with three binds (goal: layer / raw at most 1.15);
//   - a 1000-row insert loop in one transaction, raw, raw with the statement-level savepoint
//     the layer sends, and through the layer: the price of Oracle's statement-level rollback.
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/db_bench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"

namespace {

using talvex::db::otInteger;
using talvex::db::otString;
using talvex::db::Query;
using talvex::db::Session;

std::unique_ptr<talvex::testing::TestDatabase> database;

constexpr char kSelect[] = "select id, name, kind from bench_items where id = $1 and name = $2 and kind = $3";
constexpr int kInserts = 1000;

PGconn* RawConnection() {
  PGconn* conn = PQconnectdb(database->conninfo().c_str());
  if (PQstatus(conn) != CONNECTION_OK) std::fprintf(stderr, "%s", PQerrorMessage(conn));
  return conn;
}

void Exec(PGconn* conn, const char* sql) { PQclear(PQexec(conn, sql)); }

void BM_SelectRaw(benchmark::State& state) {
  PGconn* conn = RawConnection();
  PQclear(PQprepare(conn, "s", kSelect, 3, nullptr));
  const char* values[] = {"5", "item 5", "5"};
  for (auto _ : state) {
    PGresult* r = PQexecPrepared(conn, "s", 3, values, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(PQgetvalue(r, 0, 1));
    PQclear(r);
  }
  PQfinish(conn);
}

void BM_SelectLayer(benchmark::State& state) {
  Session session;
  session.LogOn("postgres", "", database->conninfo());
  Query q(&session);
  q.SetSQL("select id, name, kind from bench_items where id = :id and name = :name and kind = :kind");
  q.DeclareVariable("id", otInteger);
  q.DeclareVariable("name", otString);
  q.DeclareVariable("kind", otInteger);
  q.SetVariable("id", 5);
  q.SetVariable("name", "item 5");
  q.SetVariable("kind", 5);
  for (auto _ : state) {
    q.Execute();
    benchmark::DoNotOptimize(q.Field(1));
  }
}

// One iteration: BEGIN, 1000 inserts, ROLLBACK (so every iteration starts from the same table).
void BM_InsertLoopRaw(benchmark::State& state) {
  const bool savepoint = state.range(0) != 0;
  PGconn* conn = RawConnection();
  PQclear(PQprepare(conn, "ins", "insert into bench_log (id, note) values ($1, $2)", 2, nullptr));
  PQclear(PQprepare(conn, "sp", "SAVEPOINT s", 0, nullptr));
  PQclear(PQprepare(conn, "rl", "RELEASE SAVEPOINT s", 0, nullptr));
  for (auto _ : state) {
    Exec(conn, "BEGIN");
    for (int i = 0; i < kInserts; ++i) {
      const std::string id = std::to_string(i);
      const char* values[] = {id.c_str(), "note"};
      if (!savepoint) {
        PQclear(PQexecPrepared(conn, "ins", 2, values, nullptr, nullptr, 0));
        continue;
      }
      PQenterPipelineMode(conn);
      PQsendQueryPrepared(conn, "sp", 0, nullptr, nullptr, nullptr, 0);
      PQsendQueryPrepared(conn, "ins", 2, values, nullptr, nullptr, 0);
      PQsendQueryPrepared(conn, "rl", 0, nullptr, nullptr, nullptr, 0);
      PQpipelineSync(conn);
      for (int command = 0; command < 3; ++command) {
        PQclear(PQgetResult(conn));
        PQclear(PQgetResult(conn));
      }
      PQclear(PQgetResult(conn));  // the sync
      PQexitPipelineMode(conn);
    }
    Exec(conn, "ROLLBACK");
  }
  PQfinish(conn);
}

void BM_InsertLoopLayer(benchmark::State& state) {
  Session session;
  session.LogOn("postgres", "", database->conninfo());
  Query q(&session);
  q.SetSQL("insert into bench_log (id, note) values (:id, :note)");
  q.DeclareVariable("id", otInteger);
  q.DeclareVariable("note", otString);
  q.SetVariable("note", "note");
  for (auto _ : state) {
    for (int i = 0; i < kInserts; ++i) {
      q.SetVariable("id", i);
      q.Execute();
    }
    session.Rollback();
  }
}

// Medians of several repetitions: the ratios below compare round trips of a few tens of
// microseconds, which other work on the machine easily disturbs.
BENCHMARK(BM_SelectRaw)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SelectLayer)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_InsertLoopRaw)->Arg(0)->Arg(1)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_InsertLoopLayer)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's median real time per iteration (ns) for the ratios printed at the end.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const std::string& args = run.run_name.args;
      times[run.run_name.function_name + (args.empty() ? "" : "/" + args)] = run.GetAdjustedRealTime() * Scale(run);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;

 private:
  static double Scale(const Run& run) { return run.time_unit == benchmark::kMillisecond ? 1e6 : 1; }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  database = std::make_unique<talvex::testing::TestDatabase>();
  {
    PGconn* conn = RawConnection();
    Exec(conn, "create table bench_items (id integer primary key, name varchar(30), kind integer)");
    Exec(conn, "insert into bench_items select g, 'item ' || g, g from generate_series(1, 1000) g");
    Exec(conn, "create table bench_log (id integer primary key, note varchar(30))");
    PQfinish(conn);
  }
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto& t = recorder.times;
  if (t.count("BM_SelectRaw") && t.count("BM_SelectLayer")) {
    std::printf("select with 3 binds: layer / raw = %.3f (goal <= 1.15)\n", t["BM_SelectLayer"] / t["BM_SelectRaw"]);
  }
  if (t.count("BM_InsertLoopRaw/0") && t.count("BM_InsertLoopRaw/1") && t.count("BM_InsertLoopLayer")) {
    const double plain = t["BM_InsertLoopRaw/0"], guarded = t["BM_InsertLoopRaw/1"];
    std::printf("1000-row insert loop: statement savepoint costs %.1f us per statement (%.1f%%); layer / raw = %.3f\n",
                (guarded - plain) / kInserts / 1000, 100 * (guarded - plain) / plain, t["BM_InsertLoopLayer"] / plain);
  }
  database.reset();
  benchmark::Shutdown();
  return 0;
}
