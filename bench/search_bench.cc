// The document search's paged cursor against direct queries of the same statement, in one run,
// over 100,000 formalized documents. The statement is the one PKG_XML builds for the search
// (no count, as nocount 1 asks; ordered by document id), and both sides pack the same
// compressed 12-column tables of the search's pages:
//   - the first page of 1,001 rows from the search cursor against the statement run directly
//     with LIMIT 1001 (goal: at most 1.5 times);
//   - all pages of 1,000 (+1) from the search cursor against the same rows fetched by one
//     direct prepared query and packed in the same pages (goal: at most 1.25 times).
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/search_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_xml.h"
#include "server/search/filter_collection.h"
#include "server/search/search_pages.h"

namespace {

using talvex::bench::Recorder;
using talvex::bench::Stopwatch;
using talvex::db::Query;
using talvex::db::Session;

constexpr int kDocuments = 100000;
constexpr int kPage = 1000;  // fetchcount: a page holds kPage + 1 rows

std::unique_ptr<talvex::testing::TestDatabase> database;
std::string statement;  // the search statement, as PKG_XML built it

void Exec(Session& session, const std::string& sql) {
  Query q(&session);
  q.SetSQL(sql);
  q.Execute();
}

// A session acting for the administrator, as a client's session "Kernel" does.
std::unique_ptr<Session> ClientSession() {
  auto session = std::make_unique<Session>();
  session->LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  talvex::core::TDocumentsPackage documents;
  documents.SetSession(session.get());
  documents.RegisterUser(1002, 1);
  return session;
}

// Reads the search cursor or the direct result page by page as the kernel does; answers the
// rows read.
int ReadPages(Query& query) {
  int rows = 0;
  talvex::Variant list;
  for (int32_t end = 0; (end = talvex::search::FetchSearchPage(query, talvex::search::kKernelSearchColumns, rows, kPage, list)) !=
                        talvex::search::kNoMoreRows;) {
    rows = end;
    benchmark::DoNotOptimize(list);
  }
  return rows;
}

void BM_SearchFirstPageVsLimit(benchmark::State& state) {
  std::unique_ptr<Session> session = ClientSession();
  Query paged(session.get()), limited(session.get());
  paged.SetPageSize(kPage + 1);
  paged.SetSQL(statement);
  limited.SetSQL(statement + " LIMIT " + std::to_string(kPage + 1));
  Stopwatch pages, limits;
  talvex::Variant list;
  for (auto _ : state) {
    limits.Time([&] {
      limited.Execute();
      if (talvex::search::FetchSearchPage(limited, talvex::search::kKernelSearchColumns, 0, kPage, list) != kPage + 1) {
        state.SkipWithError("LIMIT query: wrong row count");
      }
    });
    pages.Time([&] {
      paged.Execute();
      if (talvex::search::FetchSearchPage(paged, talvex::search::kKernelSearchColumns, 0, kPage, list) != kPage + 1) {
        state.SkipWithError("search cursor: wrong row count");
      }
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["limit_us"] = limits.Microseconds(n);
  state.counters["paged_us"] = pages.Microseconds(n);
  state.counters["ratio"] = pages.Microseconds(n) / limits.Microseconds(n);
  session->Rollback();
}

void BM_SearchAllPagesVsDirect(benchmark::State& state) {
  std::unique_ptr<Session> session = ClientSession();
  Query paged(session.get()), direct(session.get());
  paged.SetPageSize(kPage + 1);
  paged.SetSQL(statement);
  direct.SetSQL(statement);
  Stopwatch pages, whole;
  for (auto _ : state) {
    whole.Time([&] {
      direct.Execute();
      if (ReadPages(direct) != kDocuments) state.SkipWithError("direct query: wrong row count");
    });
    pages.Time([&] {
      paged.Execute();
      if (ReadPages(paged) != kDocuments) state.SkipWithError("search cursor: wrong row count");
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = whole.Microseconds(n) / 1000;
  state.counters["paged_ms"] = pages.Microseconds(n) / 1000;
  state.counters["ratio"] = pages.Microseconds(n) / whole.Microseconds(n);
  session->Rollback();
}

BENCHMARK(BM_SearchFirstPageVsLimit)->MinTime(0.5)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchAllPagesVsDirect)
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The fixture's documents, half with a current event, and the statement PKG_XML builds for a
// search of their kind ordered by document id.
void MakeFixture() {
  Session session;
  session.LogOn(talvex::testing::ServerRole(), "", database->conninfo());
  const std::string n = std::to_string(kDocuments);
  Exec(session, "insert into documents_tree (document_id, parent, doc_name, doc_descr, dockind_id)"
                " select g, 0, '/\\', 'Документ ' || g, 9001 from generate_series(1, " + n + ") g");
  Exec(session, "insert into doc_events (doceventkind_id, document_id, event_user, history)"
                " select 3853, g, 1002, 0 from generate_series(2, " + n + ", 2) g");
  Exec(session,
       "insert into doc_formz_permissions (dockind_id, docprop_id, userrole_id, permission)"
       " values (9001, null, 847, 31)");
  Exec(session, "analyze documents_tree");
  Exec(session, "analyze doc_events");
  session.Commit();

  std::unique_ptr<Session> client = ClientSession();
  talvex::core::TPkgXml xml;
  xml.SetSession(client.get());
  talvex::db::ObjectValue sys =
      talvex::search::FilterCollection(*client, "<FILTER DOCKIND_ID=\"9001\"/>",
                                       talvex::search::kKernelPieceChars);
  talvex::db::ObjectValue user = talvex::search::EmptyTextCollection(*client);
  talvex::db::ObjectValue filter =
      talvex::search::FilterCollection(*client, " ORDER BY document_id asc",
                                       talvex::search::kKernelPieceChars);
  talvex::db::ObjectValue pieces;
  const std::string error = xml.QueryFilter(sys, user, filter, 0, pieces, 1, 1);
  if (!error.empty()) std::fprintf(stderr, "PKG_XML: %s\n", error.c_str());
  statement = talvex::search::StatementText(pieces);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  database = std::make_unique<talvex::testing::TestDatabase>();
  MakeFixture();
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto& c = recorder.counters;
  if (c.count("BM_SearchFirstPageVsLimit.ratio")) {
    std::printf("search, first page of 1001 rows over %d documents: cursor %.0f us,"
                " LIMIT 1001 %.0f us, cursor / limit = %.2f (goal <= 1.5)\n",
                kDocuments, c["BM_SearchFirstPageVsLimit.paged_us"],
                c["BM_SearchFirstPageVsLimit.limit_us"], c["BM_SearchFirstPageVsLimit.ratio"]);
  }
  if (c.count("BM_SearchAllPagesVsDirect.ratio")) {
    std::printf("search, all pages of 1001 rows: cursor %.1f ms, one direct query %.1f ms,"
                " cursor / direct = %.2f (goal <= 1.25)\n",
                c["BM_SearchAllPagesVsDirect.paged_ms"], c["BM_SearchAllPagesVsDirect.direct_ms"],
                c["BM_SearchAllPagesVsDirect.ratio"]);
  }
  database.reset();
  benchmark::Shutdown();
  return 0;
}
