// The document forms object's display values against the same statements run by hand, in one
// run: DocFGetValuesViewList of 10,000 documents and five properties through TDocFormzStub to
// the kernel's test server, against the same 20 batched statements (500 documents each)
// prepared on a session of the bench's own, both sides packing the same compressed table
// (document id, nested values), alternating call by call, five calls in each of five rounds:
// about a minute in all. Goal: at most 1.25 times.
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/value_views_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace {

namespace kt = talvex::kernel::testing;
namespace core = talvex::core;
using talvex::Variant;
using talvex::bench::Recorder;
using talvex::bench::Stopwatch;
using talvex::db::Query;
using talvex::db::Session;
using talvex::remote::IDocFormz;

constexpr int kDocuments = 10000;
constexpr int kBatch = 500;
constexpr int kFirstDocument = 5900001;
constexpr int kProperties[] = {5910001, 5910002, 5910003, 5910004, 5910005};

void InstallData(Session& db) {
  for (const char* sql : {
           "insert into doc_kind_properties (docprop_id, dockind_id, docprop_kind) select"
           " 5910000 + g, 5900000, 1 from generate_series(1, 5) g",
           "insert into documents_tree (document_id, parent, doc_kind, doc_name, dockind_id)"
           " select 5900000 + g, 0, 0, 'x', 5900000 from generate_series(1, 10000) g",
           "insert into doc_properties (document_id, docprop_id, plural, doc_prop_value)"
           " select 5900000 + d, 5910000 + p, 0, 'значение ' || d || '.' || p"
           " from generate_series(1, 10000) d, generate_series(1, 5) p",
           "analyze doc_properties"}) {
    Query q(&db);
    q.SetSQL(sql);
    q.Execute();
  }
  db.Commit();
}

std::string Columns() {
  std::string text;
  for (int p : kProperties) {
    text += (text.empty() ? "" : ", ") +
            std::string("(documents.docf_get_display_value(document_id, ") + std::to_string(p) +
            "))";
  }
  return text;
}

Variant Ids(int first, int count) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  for (int i = 0; i < count; ++i) table.AddRow({first + i});
  return table.SaveToVariant(true);
}

void BM_ValuesViewVsBatchedStatements(benchmark::State& state) {
  kt::KernelServer& server = kt::KernelServer::Get();
  auto kernel = server.NewKernel();
  const kt::Registration client = kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword);
  std::unique_ptr<talvex::orb::Stub> stub =
      server.NewObject("DocFormz", talvex::remote::kDocFormzIid);
  std::unique_ptr<talvex::remote::TDocFormzStub> docformz(
      dynamic_cast<talvex::remote::TDocFormzStub*>(stub.release()));
  int32_t registered = -5;
  docformz->Call<&IDocFormz::RegisterUser>(client.usernum, 1002, 0, registered);
  if (client.result != 0 || registered != 0) {
    state.SkipWithError("the client did not register");
    return;
  }
  Session direct;
  direct.LogOn(talvex::testing::ServerRole(), "", server.Conninfo());
  const std::string columns = Columns();
  // The batches' statements, made once as a client's own prepared statements would be.
  std::vector<std::unique_ptr<Query>> batches;
  for (int from = 0; from < kDocuments; from += kBatch) {
    std::string ids;
    for (int i = 0; i < kBatch; ++i) {
      ids += (ids.empty() ? "" : ", ") + std::to_string(kFirstDocument + from + i);
    }
    auto q = std::make_unique<Query>(&direct);
    q->SetSQL("select document_id, " + columns + " from documents_tree where document_id in (" +
              ids + ")");
    batches.push_back(std::move(q));
  }
  const Variant properties = [] {
    core::TAnyArray t = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
    for (int p : kProperties) t.AddRow({p});
    return t.SaveToVariant(true);
  }();
  const Variant documents = Ids(kFirstDocument, kDocuments);
  Variant list, packed;
  int32_t res = -5;
  const auto view = [&] {
    docformz->Call<&IDocFormz::DocFGetValuesViewList>(0, properties, documents, list, res);
  };
  const auto by_hand = [&] {
    core::TAnyArray values =
        core::TAnyArray::CreateTyped({core::akInteger, core::akNested}, core::NullAware::kOn);
    for (auto& q : batches) {
      q->Close();
      for (q->Execute(); !q->Eof(); q->Next()) {
        const int32_t row = values.AddRow({static_cast<int32_t>(q->Field(0).AsInteger()), 0});
        core::TAnyArray& nested = values.GetNested(row, 1);
        nested.SetTypes({core::akString});
        for (int f = 1; f < q->FieldCount(); ++f) nested.AddRow({q->Field(f).AsString()});
      }
      q->Close();
    }
    packed = values.SaveToVariant(true);
  };
  view();  // prepared on both sides
  by_hand();
  if (res != 0 || list.Bytes() != packed.Bytes()) {
    state.SkipWithError(("the view answered " + std::to_string(res) +
                         (res == 0 ? " with another table than the statements'" : ""))
                            .c_str());
    return;
  }
  Stopwatch view_time, hand_time;
  for (auto _ : state) {
    view_time.Time(view);
    hand_time.Time(by_hand);
  }
  docformz.reset();
  kernel->Call<&talvex::remote::IKernel::DisconnectUser>();
  const double n = static_cast<double>(state.iterations());
  state.counters["view_ms"] = view_time.Milliseconds(n);
  state.counters["hand_ms"] = hand_time.Milliseconds(n);
  state.counters["ratio"] = view_time.Milliseconds(n) / hand_time.Milliseconds(n);
  state.counters["list_kib"] = static_cast<double>(list.Bytes().size()) / 1024;
}

BENCHMARK(BM_ValuesViewVsBatchedStatements)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  benchmark::Initialize(&argc, argv);
  kt::KernelServer& server = kt::KernelServer::Get();  // the child first: it forks
  InstallData(server.Db());
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::map<std::string, double>& c = recorder.counters;
  if (c.count("BM_ValuesViewVsBatchedStatements.ratio")) {
    std::printf(
        "DocFGetValuesViewList of %d documents, 5 properties over IIOP %.1f ms, the same batched "
        "statements packed by hand %.1f ms, view / by hand = %.2f (goal <= 1.25); %.0f KiB "
        "packed\n",
        kDocuments, c["BM_ValuesViewVsBatchedStatements.view_ms"],
        c["BM_ValuesViewVsBatchedStatements.hand_ms"], c["BM_ValuesViewVsBatchedStatements.ratio"],
        c["BM_ValuesViewVsBatchedStatements.list_kib"]);
  }
  benchmark::Shutdown();
  return 0;
}
