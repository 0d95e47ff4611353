// The document search's paged cursor against direct queries of the same statement, in one run,
// over 100,000 formalized documents. The statement is the one PKG_XML builds for the search
// (no count, as nocount 1 asks; ordered by document id), and both sides pack the same
// compressed 12-column tables of the search's pages:
//   - the first page of 1,001 rows from the search cursor against the statement run directly
//     with LIMIT 1001 (goal: at most 1.5 times);
//   - all pages of 1,000 (+1) from the search cursor against the same rows fetched by one
//     direct prepared query and packed in the same pages (goal: at most 1.25 times).
// And the document forms object's searches, packing its nine-column (eight for the translated
// search) tables on both sides:
//   - the first page of a new search (collections of 256-character pieces, PKG_XML's count
//     and statement, the paged cursor) against the count and a LIMIT 1001 query run directly
//     (goal: at most 1.5 times);
//   - all pages of 1,000 (+1) from its cursor against one direct prepared query (goal: at most
//     1.25 times);
//   - the translated search (translation, bind data, DOCUMENTS.DOCF_SEARCH_XML_STRING, the
//     finished statement run and packed) against its finished statement run directly (goal:
//     at most 1.25 times).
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
#include "server/core/sessions/registration_key.h"
#include "server/core/xmlish/xmlish_reader.h"
#include "server/docformz/bind_data.h"
#include "server/docformz/search_columns.h"
#include "server/docformz/xml_search/xml_to_sql_parser.h"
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
constexpr char kFormsFilter[] = "<FILTER DOCKIND_ID=\"9001\"/>";
constexpr char kFormsOrder[] = " ORDER BY dt.document_id asc";
std::string forms_statement;  // the forms object's statement, as PKG_XML built it
constexpr char kXmlRequest[] =
    "<q><formal dockind_id=\"9001\"><status doceventkind_name=\"created\"/></formal></q>";
std::string finished_statement;  // the translated search as DOCUMENTS finished it
constexpr int kXmlRows = kDocuments / 2;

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

// Reads the search cursor or the direct result page by page as the kernel does (or with
// `columns`); answers the rows read.
int ReadPages(Query& query,
              talvex::search::SearchColumns columns = talvex::search::kKernelSearchColumns) {
  int rows = 0;
  talvex::Variant list;
  for (int32_t end = 0; (end = talvex::search::FetchSearchPage(query, columns, rows, kPage,
                                                               list)) !=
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

// The statement of the forms object's document search, built as a new search builds it.
std::string FormsStatement(Session& session, talvex::core::TPkgXml& xml, double query_mode,
                           const std::string& filter) {
  using talvex::search::FilterCollection;
  using talvex::search::kFormsPieceChars;
  talvex::db::ObjectValue sys = FilterCollection(session, kFormsFilter, kFormsPieceChars);
  talvex::db::ObjectValue user = FilterCollection(session, "", kFormsPieceChars);
  talvex::db::ObjectValue text = FilterCollection(session, filter, kFormsPieceChars);
  talvex::db::ObjectValue pieces;
  xml.QueryFilter(sys, user, text, query_mode, pieces, 1, 1);
  return talvex::search::StatementText(pieces);
}

void BM_FormsFirstPageVsCountAndLimit(benchmark::State& state) {
  using talvex::search::FilterCollection;
  using talvex::search::kFormsPieceChars;
  std::unique_ptr<Session> session = ClientSession();
  talvex::core::TPkgXml xml;
  xml.SetSession(session.get());
  Query paged(session.get()), counted(session.get()), limited(session.get());
  counted.SetSQL("SELECT count(*) FROM (" + forms_statement + ") q");
  limited.SetSQL(forms_statement + " LIMIT " + std::to_string(kPage + 1));
  Stopwatch search, direct;
  talvex::Variant list;
  for (auto _ : state) {
    direct.Time([&] {
      counted.Execute();
      limited.Execute();
      if (counted.Field(0).AsInteger() != kDocuments ||
          talvex::search::FetchSearchPage(limited, talvex::docformz::kXmlFetchColumns, 0, kPage,
                                          list) != kPage + 1) {
        state.SkipWithError("direct count or LIMIT query: wrong row count");
      }
    });
    search.Time([&] {
      talvex::db::ObjectValue sys = FilterCollection(*session, kFormsFilter, kFormsPieceChars);
      talvex::db::ObjectValue user = FilterCollection(*session, "", kFormsPieceChars);
      talvex::db::ObjectValue none = FilterCollection(*session, "", kFormsPieceChars);
      talvex::db::ObjectValue pieces;
      std::string error;
      std::unique_ptr<Query> count =
          xml.QuerySet(sys, user, none, true, 1, pieces, error, 1, 1);
      const int64_t found = count->Field(0).AsInteger();
      count.reset();
      talvex::db::ObjectValue order = FilterCollection(*session, kFormsOrder, kFormsPieceChars);
      xml.QueryFilter(sys, user, order, 0, pieces, 1, 1);
      paged.SetPageSize(kPage + 1);
      paged.SetSQL(talvex::search::StatementText(pieces));
      paged.Execute();
      if (found != kDocuments ||
          talvex::search::FetchSearchPage(paged, talvex::docformz::kXmlFetchColumns, 0, kPage,
                                          list) != kPage + 1) {
        state.SkipWithError("new search: wrong row count");
      }
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["direct_us"] = direct.Microseconds(n);
  state.counters["search_us"] = search.Microseconds(n);
  state.counters["ratio"] = search.Microseconds(n) / direct.Microseconds(n);
  session->Rollback();
}

void BM_FormsAllPagesVsDirect(benchmark::State& state) {
  std::unique_ptr<Session> session = ClientSession();
  Query paged(session.get()), direct(session.get());
  paged.SetPageSize(kPage + 1);
  paged.SetSQL(forms_statement);
  direct.SetSQL(forms_statement);
  Stopwatch pages, whole;
  for (auto _ : state) {
    whole.Time([&] {
      direct.Execute();
      if (ReadPages(direct, talvex::docformz::kXmlFetchColumns) != kDocuments) {
        state.SkipWithError("direct query: wrong row count");
      }
    });
    pages.Time([&] {
      paged.Execute();
      if (ReadPages(paged, talvex::docformz::kXmlFetchColumns) != kDocuments) {
        state.SkipWithError("search cursor: wrong row count");
      }
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = whole.Microseconds(n) / 1000;
  state.counters["paged_ms"] = pages.Microseconds(n) / 1000;
  state.counters["ratio"] = pages.Microseconds(n) / whole.Microseconds(n);
  session->Rollback();
}

// The translated search as DocFSearchXML runs it: the request's SELECT with its bind data,
// finished by DOCUMENTS; answers the finished text.
std::string FinishedStatement(Session& session, talvex::core::TDocumentsPackage& documents) {
  using namespace talvex::docformz;
  auto root = talvex::core::XmlishParse(kXmlRequest);
  TQueryParserDynamicClientBinder binder;
  std::string select;
  TXMLtoSQLQueryParser(binder).Parse(*root, 0, select);
  std::string prefix;
  const std::vector<BindElementRow> rows =
      binder.BuildBindData(select, prefix, ClockSeededLetters());
  talvex::db::ObjectValue data = BindDataValue(session, rows);
  talvex::db::ObjectValue pieces =
      talvex::search::TextPieces(session, "\"T_STRING_LIST\"", WithoutCrLf(select), 2000);
  return WithoutCrLf(
      talvex::search::StatementText(documents.DocfSearchXmlString(pieces, prefix, data)));
}

void BM_FormsXmlSearchVsFinished(benchmark::State& state) {
  std::unique_ptr<Session> session = ClientSession();
  talvex::core::TDocumentsPackage documents;
  documents.SetSession(session.get());
  Query direct(session.get());
  direct.SetSQL(finished_statement);
  Stopwatch search, whole;
  talvex::Variant list;
  const auto read_all = [&](Query& query) {
    return talvex::search::FetchSearchPage(query, talvex::docformz::kXmlSearchColumns, 0,
                                           1000000000, list);
  };
  for (auto _ : state) {
    whole.Time([&] {
      direct.Execute();
      if (read_all(direct) != kXmlRows) state.SkipWithError("finished statement: wrong rows");
    });
    search.Time([&] {
      Query translated(session.get());
      translated.SetSQL(FinishedStatement(*session, documents));
      translated.Execute();
      if (read_all(translated) != kXmlRows) state.SkipWithError("XML search: wrong rows");
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = whole.Microseconds(n) / 1000;
  state.counters["search_ms"] = search.Microseconds(n) / 1000;
  state.counters["ratio"] = search.Microseconds(n) / whole.Microseconds(n);
  session->Rollback();
}

BENCHMARK(BM_SearchFirstPageVsLimit)->MinTime(0.5)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchAllPagesVsDirect)
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormsFirstPageVsCountAndLimit)
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FormsAllPagesVsDirect)
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormsXmlSearchVsFinished)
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
  Exec(session, "insert into doc_events (doceventkind_id, document_id, dockind_id, event_user,"
                " history) select 3853, g, 9001, 1002, 0 from generate_series(2, " + n + ", 2) g");
  Exec(session,
       "insert into doc_formz_permissions (dockind_id, docprop_id, userrole_id, permission)"
       " values (9001, null, 847, 31)");
  // The translated search's permission row: reading (bit 1) in the status 'created'.
  Exec(session,
       "insert into doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id,"
       " permission) values (9001, 3853, null, 847, 1)");
  session.Commit();
  // Only the tables' owner may analyze them.
  database->RunAsSuperuser("analyze documents_tree");
  database->RunAsSuperuser("analyze doc_events");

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
  forms_statement = FormsStatement(*client, xml, 0, kFormsOrder);
  talvex::core::TDocumentsPackage documents;
  documents.SetSession(client.get());
  finished_statement = FinishedStatement(*client, documents);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  talvex::core::TakeRegistrationKeysAtLogOn();  // the client's session registers as the server's do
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
  if (c.count("BM_FormsFirstPageVsCountAndLimit.ratio")) {
    std::printf("forms search, first page of 1001 rows: new search %.0f us, count and LIMIT 1001"
                " %.0f us, search / direct = %.2f (goal <= 1.5)\n",
                c["BM_FormsFirstPageVsCountAndLimit.search_us"],
                c["BM_FormsFirstPageVsCountAndLimit.direct_us"],
                c["BM_FormsFirstPageVsCountAndLimit.ratio"]);
  }
  if (c.count("BM_FormsAllPagesVsDirect.ratio")) {
    std::printf("forms search, all pages of 1001 rows: cursor %.1f ms, one direct query %.1f ms,"
                " cursor / direct = %.2f (goal <= 1.25)\n",
                c["BM_FormsAllPagesVsDirect.paged_ms"], c["BM_FormsAllPagesVsDirect.direct_ms"],
                c["BM_FormsAllPagesVsDirect.ratio"]);
  }
  if (c.count("BM_FormsXmlSearchVsFinished.ratio")) {
    std::printf("translated XML search of %d rows: %.1f ms, its finished statement directly"
                " %.1f ms, search / direct = %.2f (goal <= 1.25)\n",
                kXmlRows, c["BM_FormsXmlSearchVsFinished.search_ms"],
                c["BM_FormsXmlSearchVsFinished.direct_ms"],
                c["BM_FormsXmlSearchVsFinished.ratio"]);
  }
  database.reset();
  benchmark::Shutdown();
  return 0;
}
