// The access layer against raw libpq on the same database, in one run:
//   - the same prepared select with three binds (goal: layer / raw at most 1.15), with no
//     transaction open and inside an open transaction (where clients run most statements and
//     the layer keeps Oracle's statement-level rollback; raw libpq runs the bare select there);
//   - a 1000-row insert loop in one transaction, raw, raw with the statement-level savepoint
//     the layer sends, and through the layer: the price of Oracle's statement-level rollback;
//   - a PL/SQL block whose function is cached against the same select as a plain prepared
//     query; what creating a block's function costs, and creating it again after a rollback
//     dropped it (a failed call first);
//   - paged queries over 100,000 rows: the first page of 1,001 rows against the same select
//     with LIMIT 1001 (goal: at most 1.3 times), all pages of 1,000 against one buffered
//     query (goal: at most 1.2 times), each beside the same done with raw libpq in the same
//     loop (the machine's floor: DECLARE + FETCH against a prepared LIMIT, FETCH pages against
//     one prepared query), and what a commit and a rollback cost while a cursor declared in
//     their transaction has read only its first page; beside them the layer's one buffered
//     query, read a row at a time within its bounds, against raw libpq's whole result
//     (buffered_vs_raw).
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/db_bench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"

namespace {

using talvex::bench::Recorder;
using talvex::bench::Stopwatch;

using talvex::db::otInteger;
using talvex::db::otString;
using talvex::db::Query;
using talvex::db::Session;

std::unique_ptr<talvex::testing::TestDatabase> database;

constexpr char kSelect[] = "select id, name, kind from bench_items where id = $1 and name = $2 and kind = $3";
constexpr int kInserts = 1000;
constexpr int kBigRows = 100000;
constexpr char kBigSelect[] = "select id, name, kind from bench_big where id > :low order by id";

// Raw libpq logs on as the access layer does: the server's role, its password from PGPASSFILE.
PGconn* RawConnection() {
  const std::string conninfo = database->conninfo() + " user=" + talvex::testing::ServerRole();
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) std::fprintf(stderr, "%s", PQerrorMessage(conn));
  return conn;
}

void Exec(PGconn* conn, const char* sql) { PQclear(PQexec(conn, sql)); }

// Each repetition makes new connections, and the summary takes the median over repetitions:
// where the scheduler puts the two server processes moves a single run's figures by tens of
// percent on a busy machine.

// `in_transaction`: both sides first open a transaction, with a change in it, as a client's
// session has most of the time.
void SelectLayerVsRaw(benchmark::State& state, bool in_transaction) {
  PGconn* conn = RawConnection();
  PQclear(PQprepare(conn, "s", kSelect, 3, nullptr));
  const char* values[] = {"5", "item 5", "5"};

  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  Query q(&session);
  q.SetSQL("select id, name, kind from bench_items where id = :id and name = :name and kind = :kind");
  q.DeclareVariable("id", otInteger);
  q.DeclareVariable("name", otString);
  q.DeclareVariable("kind", otInteger);
  q.SetVariable("id", 5);
  q.SetVariable("name", "item 5");
  q.SetVariable("kind", 5);
  if (in_transaction) {
    Exec(conn, "BEGIN");
    Exec(conn, "update bench_items set kind = kind where id = 1");
    Query change(&session);
    change.SetSQL("update bench_items set kind = kind where id = 2");
    change.Execute();
  }

  Stopwatch raw, layer;
  for (auto _ : state) {
    raw.Time([&] {
      PGresult* r = PQexecPrepared(conn, "s", 3, values, nullptr, nullptr, 0);
      benchmark::DoNotOptimize(PQgetvalue(r, 0, 1));
      PQclear(r);
    });
    layer.Time([&] {
      q.Execute();
      benchmark::DoNotOptimize(q.Field(1));
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_us"] = raw.Microseconds(n);
  state.counters["layer_us"] = layer.Microseconds(n);
  state.counters["ratio"] = layer.Microseconds(n) / raw.Microseconds(n);
  if (in_transaction) session.Rollback();
  PQfinish(conn);
}

void BM_SelectLayerVsRaw(benchmark::State& state) { SelectLayerVsRaw(state, false); }
void BM_SelectInTransactionLayerVsRaw(benchmark::State& state) { SelectLayerVsRaw(state, true); }

// One iteration: 1000 inserts in one transaction, rolled back (so every iteration starts from
// the same table), three ways: raw; raw with the layer's savepoint and release pipelined around
// each insert; through the layer.
void BM_InsertLoopSavepointCost(benchmark::State& state) {
  PGconn* conn = RawConnection();
  PQclear(PQprepare(conn, "ins", "insert into bench_log (id, note) values ($1, $2)", 2, nullptr));
  PQclear(PQprepare(conn, "sp", "SAVEPOINT s", 0, nullptr));
  PQclear(PQprepare(conn, "rl", "RELEASE SAVEPOINT s", 0, nullptr));
  auto raw_loop = [&](bool savepoint) {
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
  };

  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  Query q(&session);
  q.SetSQL("insert into bench_log (id, note) values (:id, :note)");
  q.DeclareVariable("id", otInteger);
  q.DeclareVariable("note", otString);
  q.SetVariable("note", "note");

  Stopwatch plain, guarded, layer;
  for (auto _ : state) {
    plain.Time([&] { raw_loop(false); });
    guarded.Time([&] { raw_loop(true); });
    layer.Time([&] {
      for (int i = 0; i < kInserts; ++i) {
        q.SetVariable("id", i);
        q.Execute();
      }
      session.Rollback();
    });
  }
  const double n = static_cast<double>(state.iterations()) * kInserts;
  state.counters["raw_us"] = plain.Microseconds(n);
  state.counters["savepoint_us"] = guarded.Microseconds(n) - plain.Microseconds(n);
  state.counters["layer_us"] = layer.Microseconds(n);
  PQfinish(conn);
}

// The same single-row read as a block (SELECT INTO binds) and as a plain query, alternating,
// both prepared and inside an open transaction as a server session mostly is.
void BM_BlockVsQuery(benchmark::State& state) {
  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  Query block(&session), query(&session);
  block.SetSQL("begin\n  select name, kind into :name, :kind from bench_items where id = :id;\nend;");
  block.DeclareVariable("id", otInteger);
  block.DeclareVariable("name", otString);
  block.DeclareVariable("kind", otInteger);
  query.SetSQL("select name, kind from bench_items where id = :id");
  query.DeclareVariable("id", otInteger);
  Stopwatch blocks, queries;
  int i = 0;
  for (auto _ : state) {
    const int id = 1 + i++ % 1000;
    queries.Time([&] {
      query.SetVariable("id", id);
      query.Execute();
      benchmark::DoNotOptimize(query.Field(0));
    });
    blocks.Time([&] {
      block.SetVariable("id", id);
      block.Execute();
      benchmark::DoNotOptimize(block.GetVariable("name"));
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["query_us"] = queries.Microseconds(n);
  state.counters["block_us"] = blocks.Microseconds(n);
  state.counters["ratio"] = blocks.Microseconds(n) / queries.Microseconds(n);
}

// A block run for the first time (its function created in the same round trip), and a block
// run after a rollback dropped its function (the call fails, the function is created again).
void BM_BlockCreation(benchmark::State& state) {
  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  Query fresh(&session), again(&session);
  fresh.DeclareVariable("r", otInteger);
  again.SetSQL("begin :r := 1; end;");
  again.DeclareVariable("r", otInteger);
  Stopwatch create, recreate;
  int n = 0;
  for (auto _ : state) {
    session.Rollback();
    recreate.Time([&] { again.Execute(); });
    fresh.SetSQL("begin :r := " + std::to_string(++n) + "; end;");
    create.Time([&] { fresh.Execute(); });
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["create_us"] = create.Microseconds(iterations);
  state.counters["recreate_us"] = recreate.Microseconds(iterations);
}

// A query over kBigRows rows, inside an open transaction as a server session mostly is.
struct BigQuery {
  explicit BigQuery(Session* session, const std::string& suffix = "") : q(session) {
    q.SetSQL(kBigSelect + suffix);
    q.DeclareVariable("low", otInteger);
    q.SetVariable("low", 0);
  }
  // Reads `rows` rows (all when negative) and returns how many there were.
  int Read(int rows = -1) {
    int n = 0;
    for (; n != rows && !q.Eof(); q.Next(), ++n) benchmark::DoNotOptimize(q.Field(1));
    return n;
  }
  Query q;
};

void OpenTransaction(Session& session) {
  Query q(&session);
  q.SetSQL("update bench_items set kind = kind where id = 1");
  q.Execute();
}


// The machine's floor under the paged mode: raw libpq on a connection of its own, inside an
// open transaction as the layer's session is, without the layer's savepoint.
struct RawPaging {
  RawPaging() : conn(RawConnection()) {
    Exec(conn, "BEGIN");
    Exec(conn, "update bench_items set kind = kind where id = 3");  // not the layer's row
    PQclear(PQprepare(conn, "whole", "select id, name, kind from bench_big where id > $1 order by id", 1,
                      nullptr));
    PQclear(PQprepare(conn, "limited", "select id, name, kind from bench_big where id > $1 order by id limit 1001",
                      1, nullptr));
  }
  ~RawPaging() {
    Exec(conn, "ROLLBACK");
    PQfinish(conn);
  }
  // Rows of one prepared statement, read whole.
  int Prepared(const char* name) {
    const char* low[] = {"0"};
    PGresult* r = PQexecPrepared(conn, name, 1, low, nullptr, nullptr, 0);
    const int rows = Touch(r);
    PQclear(r);
    return rows;
  }
  // DECLARE and the first FETCH of `page` rows in one pipelined round trip (the cursor before
  // closed in it), as the layer's Execute sends them; with `all`, the next pages one round trip
  // each. Returns the rows read.
  int Cursor(int page, bool all) {
    const std::string fetch = "FETCH FORWARD " + std::to_string(page) + " FROM raw_c";
    const char* low[] = {"0"};
    PQenterPipelineMode(conn);
    if (open) PQsendQueryParams(conn, "CLOSE raw_c", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(conn,
                      "DECLARE raw_c NO SCROLL CURSOR WITH HOLD FOR select id, name, kind from bench_big"
                      " where id > $1 order by id",
                      1, nullptr, low, nullptr, nullptr, 0);
    PQsendQueryParams(conn, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(conn);
    int rows = 0, last = 0;
    for (int command = 0; command < (open ? 3 : 2); ++command) {
      PGresult* r = PQgetResult(conn);
      last = Touch(r);
      rows += last;
      PQclear(r);
      PQclear(PQgetResult(conn));
    }
    PQclear(PQgetResult(conn));  // the sync
    PQexitPipelineMode(conn);
    open = true;
    while (all && last == page) {
      PGresult* r = PQexec(conn, fetch.c_str());
      last = Touch(r);
      rows += last;
      PQclear(r);
    }
    return rows;
  }
  static int Touch(PGresult* r) {
    const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : 0;
    for (int i = 0; i < rows; ++i) benchmark::DoNotOptimize(PQgetvalue(r, i, 1));
    return rows;
  }
  PGconn* conn;
  bool open = false;
};

void BM_PagedFirstPageVsLimit(benchmark::State& state) {
  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  OpenTransaction(session);
  BigQuery paged(&session), limited(&session, " limit 1001");
  paged.q.SetPageSize(1001);
  RawPaging raw;
  Stopwatch pages, limits, raw_pages, raw_limits;
  for (auto _ : state) {
    limits.Time([&] {
      limited.q.Execute();
      if (limited.Read() != 1001) state.SkipWithError("LIMIT query: wrong row count");
    });
    pages.Time([&] {
      paged.q.Execute();  // closes the previous cursor in the same round trip
      if (paged.Read(1001) != 1001) state.SkipWithError("paged query: wrong row count");
    });
    raw_limits.Time([&] {
      if (raw.Prepared("limited") != 1001) state.SkipWithError("raw LIMIT query: wrong row count");
    });
    raw_pages.Time([&] {
      if (raw.Cursor(1001, false) != 1001) state.SkipWithError("raw cursor: wrong row count");
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["limit_us"] = limits.Microseconds(n);
  state.counters["paged_us"] = pages.Microseconds(n);
  state.counters["ratio"] = pages.Microseconds(n) / limits.Microseconds(n);
  state.counters["raw_ratio"] = raw_pages.Microseconds(n) / raw_limits.Microseconds(n);
  session.Rollback();
}

void BM_PagedAllPagesVsBuffered(benchmark::State& state) {
  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  OpenTransaction(session);
  BigQuery paged(&session), buffered(&session);
  paged.q.SetPageSize(1000);
  RawPaging raw;
  Stopwatch pages, whole, raw_pages, raw_whole;
  for (auto _ : state) {
    whole.Time([&] {
      buffered.q.Execute();
      if (buffered.Read() != kBigRows) state.SkipWithError("buffered query: wrong row count");
    });
    pages.Time([&] {
      paged.q.Execute();
      if (paged.Read() != kBigRows) state.SkipWithError("paged query: wrong row count");
    });
    raw_whole.Time([&] {
      if (raw.Prepared("whole") != kBigRows) state.SkipWithError("raw query: wrong row count");
    });
    raw_pages.Time([&] {
      if (raw.Cursor(1000, true) != kBigRows) state.SkipWithError("raw cursor: wrong row count");
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["buffered_ms"] = whole.Microseconds(n) / 1000;
  state.counters["paged_ms"] = pages.Microseconds(n) / 1000;
  state.counters["ratio"] = pages.Microseconds(n) / whole.Microseconds(n);
  state.counters["raw_ratio"] = raw_pages.Microseconds(n) / raw_whole.Microseconds(n);
  // The layer reads rows one at a time (single-row mode, within its bounds); raw libpq whole.
  state.counters["buffered_vs_raw"] = whole.Microseconds(n) / raw_whole.Microseconds(n);
  session.Rollback();
}

// A commit after a cursor declared in its transaction read its first page (the server stores
// the rows left: what declaring the cursor in a step that commits would add to the first page),
// and a rollback (the layer reads the rows left into memory first).
void BM_PagedCursorAtTransactionEnd(benchmark::State& state) {
  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  BigQuery paged(&session);
  paged.q.SetPageSize(1001);
  Stopwatch commits, rollbacks;
  for (auto _ : state) {
    OpenTransaction(session);
    paged.q.Execute();
    commits.Time([&] { session.Commit(); });
    paged.q.Close();
    session.Commit();  // nothing: the close ran alone
    OpenTransaction(session);
    paged.q.Execute();
    rollbacks.Time([&] { session.Rollback(); });
    paged.q.Close();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["commit_ms"] = commits.Microseconds(n) / 1000;
  state.counters["rollback_ms"] = rollbacks.Microseconds(n) / 1000;
}

BENCHMARK(BM_SelectLayerVsRaw)->MinTime(0.3)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_SelectInTransactionLayerVsRaw)->MinTime(0.3)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_InsertLoopSavepointCost)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_BlockVsQuery)->MinTime(0.3)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BlockCreation)->Iterations(100)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PagedFirstPageVsLimit)->MinTime(0.5)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PagedAllPagesVsBuffered)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_PagedCursorAtTransactionEnd)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);

// Keeps the median counters of each benchmark for the summary printed at the end.

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  database = std::make_unique<talvex::testing::TestDatabase>();
  database->LetRoleCreateInPublic();  // the bench's own tables, made as the server's role
  {
    PGconn* conn = RawConnection();
    Exec(conn, "create table bench_items (id integer primary key, name varchar(30), kind integer)");
    Exec(conn, "insert into bench_items select g, 'item ' || g, g from generate_series(1, 1000) g");
    Exec(conn, "create table bench_log (id integer primary key, note varchar(30))");
    Exec(conn, "create table bench_big (id integer primary key, name varchar(30), kind integer)");
    Exec(conn, ("insert into bench_big select g, 'item ' || g, g % 7 from generate_series(1, " +
                std::to_string(kBigRows) + ") g").c_str());
    Exec(conn, "vacuum analyze bench_big");
    PQfinish(conn);
  }
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto& c = recorder.counters;
  if (c.count("BM_SelectLayerVsRaw.ratio")) {
    std::printf("prepared select with 3 binds: raw %.1f us, layer %.1f us, layer / raw = %.3f (goal <= 1.15)\n",
                c["BM_SelectLayerVsRaw.raw_us"], c["BM_SelectLayerVsRaw.layer_us"], c["BM_SelectLayerVsRaw.ratio"]);
  }
  if (c.count("BM_SelectInTransactionLayerVsRaw.ratio")) {
    std::printf("the same inside an open transaction: raw %.1f us, layer %.1f us, layer / raw = %.3f (goal <= 1.15)\n",
                c["BM_SelectInTransactionLayerVsRaw.raw_us"], c["BM_SelectInTransactionLayerVsRaw.layer_us"],
                c["BM_SelectInTransactionLayerVsRaw.ratio"]);
  }
  if (c.count("BM_InsertLoopSavepointCost.raw_us")) {
    const double raw = c["BM_InsertLoopSavepointCost.raw_us"], savepoint = c["BM_InsertLoopSavepointCost.savepoint_us"];
    std::printf("1000-row insert loop: raw %.1f us per insert; statement savepoint +%.1f us (%.1f%%); layer %.1f us\n",
                raw, savepoint, 100 * savepoint / raw, c["BM_InsertLoopSavepointCost.layer_us"]);
  }
  if (c.count("BM_BlockVsQuery.ratio")) {
    std::printf("cached block (select into) %.1f us, same select as a prepared query %.1f us, block / query = %.2f\n",
                c["BM_BlockVsQuery.block_us"], c["BM_BlockVsQuery.query_us"], c["BM_BlockVsQuery.ratio"]);
  }
  if (c.count("BM_BlockCreation.create_us")) {
    std::printf("block run first (function created) %.0f us; after a rollback dropped it %.0f us\n",
                c["BM_BlockCreation.create_us"], c["BM_BlockCreation.recreate_us"]);
  }
  if (c.count("BM_PagedFirstPageVsLimit.ratio")) {
    std::printf("first page of 1001 rows over 100000: paged %.0f us, LIMIT 1001 %.0f us, paged / limit = %.2f "
                "(goal <= 1.3); raw libpq's DECLARE + FETCH / prepared LIMIT = %.2f (the floor)\n",
                c["BM_PagedFirstPageVsLimit.paged_us"], c["BM_PagedFirstPageVsLimit.limit_us"],
                c["BM_PagedFirstPageVsLimit.ratio"], c["BM_PagedFirstPageVsLimit.raw_ratio"]);
  }
  if (c.count("BM_PagedAllPagesVsBuffered.ratio")) {
    std::printf("all 100000 rows: pages of 1000 %.1f ms, one buffered query %.1f ms, paged / buffered = %.2f "
                "(goal <= 1.2); raw libpq's FETCH pages / one prepared query = %.2f (the floor)\n",
                c["BM_PagedAllPagesVsBuffered.paged_ms"], c["BM_PagedAllPagesVsBuffered.buffered_ms"],
                c["BM_PagedAllPagesVsBuffered.ratio"], c["BM_PagedAllPagesVsBuffered.raw_ratio"]);
    std::printf("one buffered query of 100000 rows, read a row at a time within the bounds, / raw libpq's whole "
                "result = %.2f\n",
                c["BM_PagedAllPagesVsBuffered.buffered_vs_raw"]);
  }
  if (c.count("BM_PagedCursorAtTransactionEnd.commit_ms")) {
    std::printf("after the first page of a cursor declared in the transaction: commit %.1f ms, rollback %.1f ms\n",
                c["BM_PagedCursorAtTransactionEnd.commit_ms"], c["BM_PagedCursorAtTransactionEnd.rollback_ms"]);
  }
  database.reset();
  benchmark::Shutdown();
  return 0;
}
