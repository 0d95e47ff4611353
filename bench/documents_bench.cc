// The documents object's lists over IIOP against doing the same by hand, in one run: a folder of
// 10,000 documents (GetArchived) and an inbox of 10,000 messages (GetInbound), each against the
// object's own statement run prepared on a session of this process (registered in DOCUMENTS as
// the client) with its rows fetched and packed into the same compressed table (zlib level 9 is
// most of the cost). Prints rows per second of both sides (goal: the object at least 0.8 of the
// rate by hand). --rows=N lists N documents and N messages instead. Needs the local cluster:
// scripts/db up; eval "$(scripts/db env)"; build/bench/documents_bench [--rows=N]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/directory/documents_statements.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/documents_interface.h"
#include "server/remote/stubs.h"

namespace {

using talvex::Variant;
using talvex::bench::Recorder;
using talvex::bench::Stopwatch;
using talvex::db::Query;
using talvex::db::Value;
using talvex::remote::IDocuments;
namespace core = talvex::core;
namespace kt = talvex::kernel::testing;

int list_rows = 10000;  // --rows=N changes it
constexpr int32_t kFolder = 910000;
constexpr int32_t kAdmin = 1002;

const std::vector<uint8_t> kArchivedKinds = {
    core::akInteger, core::akInteger, core::akInteger,  core::akString,  core::akString, core::akString,
    core::akString,  core::akDateTime, core::akDateTime, core::akInteger, core::akInteger};
const std::vector<uint8_t> kInboundKinds = {
    core::akInteger, core::akInteger, core::akInteger, core::akString, core::akDateTime, core::akDateTime,
    core::akString,  core::akString,  core::akString,  core::akByte,   core::akByte,     core::akByte};

void Exec(talvex::db::Session& db, const std::string& sql) {
  Query q(&db);
  q.SetSQL(sql);
  q.Execute();
}

// A folder of list_rows documents and an inbox of list_rows messages, all the administrator's.
void AddRows(talvex::db::Session& db) {
  const std::string n = std::to_string(list_rows);
  for (const std::string& sql : {
           "insert into doc_folders_forest (docfolder_id, parent, docfolder_name) values (" +
               std::to_string(kFolder) + ", 1002, 'Bench')",
           std::string("insert into doc_permissions (docfolder_id, userrole_id, allow, deny)"
                       " values (1002, 847, 255, 0)"),
           "insert into documents_tree (document_id, parent, doc_name, doc_descr)"
           " select 900000 + g, 0, 'doc ' || g, 'Документ номер ' || g"
           " from generate_series(1, 2 * " + n + ") g",
           "insert into doc_events (docevent_id, doceventkind_id, document_id, docfolder_id,"
           " event_user, settled, history) select 900000 + g, get_doceventkind_id('created'),"
           " 900000 + g, " + std::to_string(kFolder) + ", 1002, 0, 0"
           " from generate_series(1, " + n + ") g",
           "insert into doc_events (docevent_id, doceventkind_id, document_id, event_user, settled,"
           " history) select 900000 + g, get_doceventkind_id('sent'), 900000 + g, 1002, 1, 0"
           " from generate_series(" + n + " + 1, 2 * " + n + ") g",
           "insert into doc_events (docevent_id, previous_event, doceventkind_id, document_id,"
           " event_user, settled, history) select 900000 + " + n + " + g, 900000 + g,"
           " get_doceventkind_id('received'), 900000 + g, 1002, 0, 0"
           " from generate_series(" + n + " + 1, 2 * " + n + ") g",
       }) {
    Exec(db, sql);
  }
  db.Commit();
}

// The statement's rows fetched and packed by hand into a compressed table of `kinds`.
Variant ByHand(Query& q, const std::vector<uint8_t>& kinds) {
  q.Execute();
  std::vector<std::vector<Value>> rows;
  rows.reserve(list_rows);
  for (; !q.Eof(); q.Next()) {
    std::vector<Value> row;
    for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Field(i));
    rows.push_back(std::move(row));
  }
  core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  table.SetCount(static_cast<int32_t>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < kinds.size(); ++c) {
      if (!rows[r][c].IsNull()) {
        table.SetValue(static_cast<int32_t>(r), static_cast<int32_t>(c),
                       core::CellValue(rows[r][c], kinds[c]));
      }
    }
  }
  return table.SaveToVariant(true);
}

// One list through the object against the same by hand; `list` calls the object.
template <typename Call>
void Compare(benchmark::State& state, const char* statement, const std::vector<uint8_t>& kinds,
             Call list) {
  talvex::db::Session& db = kt::KernelServer::Get().Db();
  Query q(&db);
  talvex::directory::DocumentsStatements().Define(q, statement);
  q.SetVariable("USERCODE", kAdmin);
  if (q.VariableIndex("DOCFOLDER_ID") >= 0) q.SetVariable("DOCFOLDER_ID", kFolder);
  if (q.VariableIndex("AFTER_DATE") >= 0) q.SetVariable("AFTER_DATE", talvex::db::DateTime{0});
  ByHand(q, kinds);  // prepared from here on, as the object's statement is after its first call

  Stopwatch object_time, hand_time;
  for (auto _ : state) {
    object_time.Time([&] {
      const int32_t result = list();
      if (result != 0) state.SkipWithError("the object's list failed");
    });
    hand_time.Time([&] { benchmark::DoNotOptimize(ByHand(q, kinds)); });
  }
  db.Commit();
  const double n = static_cast<double>(state.iterations());
  state.counters["object_rows_s"] = list_rows / (object_time.Milliseconds(n) / 1000);
  state.counters["hand_rows_s"] = list_rows / (hand_time.Milliseconds(n) / 1000);
  state.counters["ratio"] = hand_time.Milliseconds(n) / object_time.Milliseconds(n);
}

std::unique_ptr<talvex::remote::TKernelStub> kernel;
std::unique_ptr<talvex::remote::TDocumentsStub> documents;

void BM_GetArchived(benchmark::State& state) {
  Compare(state, "QGetArchived", kArchivedKinds, [] {
    Variant list;
    int32_t result = -5;
    documents->Call<&IDocuments::GetArchived>(kFolder, list, result);
    return result;
  });
}

void BM_GetInbound(benchmark::State& state) {
  Compare(state, "QGetInbound", kInboundKinds, [] {
    Variant list;
    double after = 0;
    int32_t result = -5;
    documents->Call<&IDocuments::GetInbound>(after, list, result);
    return result;
  });
}

BENCHMARK(BM_GetArchived)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_GetInbound)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void Report(std::map<std::string, double>& c, const std::string& bench, const char* what) {
  if (!c.count(bench + ".ratio")) return;
  std::printf("%s: object %.0f rows/s, by hand %.0f rows/s, object / by hand = %.2f (goal >= 0.8)\n",
              what, c[bench + ".object_rows_s"], c[bench + ".hand_rows_s"], c[bench + ".ratio"]);
}

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rows=", 0) == 0) list_rows = std::stoi(arg.substr(7));
  }
  kt::KernelServer& server = kt::KernelServer::Get();  // forks the server before this process's broker
  kernel = server.NewKernel();
  const kt::Registration r = kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword);
  if (r.result != 0) {
    std::fprintf(stderr, "login failed\n");
    return 1;
  }
  std::unique_ptr<talvex::orb::Stub> stub = server.NewObject("Documents", talvex::remote::kDocumentsIid);
  documents.reset(dynamic_cast<talvex::remote::TDocumentsStub*>(stub.release()));
  int32_t result = -5;
  documents->Call<&IDocuments::RegisterUser>(r.usernum, kAdmin, 0, result);
  if (result != 0) {
    std::fprintf(stderr, "registration failed\n");
    return 1;
  }
  AddRows(server.Db());
  Exec(server.Db(), "select compat.registration_put$(1002, 1)");  // as the object's session is
  server.Db().Commit();

  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  Report(recorder.counters, "BM_GetArchived", ("GetArchived of a folder of " + std::to_string(list_rows) + " documents").c_str());
  Report(recorder.counters, "BM_GetInbound", ("GetInbound of an inbox of " + std::to_string(list_rows) + " messages").c_str());
  documents->Call<&IDocuments::DisconnectUser>();
  kernel->Call<&talvex::remote::IKernel::DisconnectUser>();
  benchmark::Shutdown();
  return 0;
}
