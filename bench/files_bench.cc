// A 16 MiB file through the kernel over IIOP against doing the same by hand, in one run:
// InsertFile (session -1, committed) and GetFileContent against a direct prepared INSERT with
// its commit and a prepared SELECT of the same bytes on a session of this process, plus one bare
// broker round trip of the same array to the test server (goal: at most 1.3 times). Needs the
// local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/files_bench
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
#include "server/kernel/tests/kernel_server.h"

namespace {

using talvex::Variant;
using talvex::bench::Recorder;
using talvex::bench::Stopwatch;
using talvex::db::Query;
using talvex::remote::IKernel;
namespace kt = talvex::kernel::testing;

constexpr size_t kSize = size_t{16} << 20;
constexpr int32_t kParent = 900000;

std::vector<uint8_t> Content() {
  std::vector<uint8_t> bytes(kSize);
  uint32_t x = 1;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  return bytes;
}

void BM_FileThroughKernelVsByHand(benchmark::State& state) {
  kt::KernelServer& server = kt::KernelServer::Get();
  auto kernel = server.NewKernel();
  if (kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword).result != 0) {
    state.SkipWithError("login failed");
    return;
  }
  const std::vector<uint8_t> bytes = Content();
  const Variant info = Variant::VariantArray(
      {"big.bin", "Большой", "application/octet-stream", Variant::ByteArray(bytes)});
  const Variant array = Variant::ByteArray(bytes);

  talvex::db::Session& db = server.Db();
  Query insert(&db);
  insert.SetSQL("insert into documents_tree (parent, doc_name, doc_content) values (:PARENT, 'hand',"
                " :DOC_CONTENT) returning document_id into :DOCUMENT_ID");
  insert.DeclareVariable("PARENT", talvex::db::otInteger);
  insert.DeclareVariable("DOC_CONTENT", talvex::db::otBLOB);
  insert.DeclareVariable("DOCUMENT_ID", talvex::db::otInteger);
  insert.SetVariable("PARENT", kParent);
  Query select(&db);
  select.SetSQL("select doc_content from documents_tree where document_id = :DOCUMENT_ID");
  select.DeclareVariable("DOCUMENT_ID", talvex::db::otInteger);

  // Each part timed on its own, the sides alternating part by part.
  Stopwatch kernel_insert, kernel_read, hand_insert, hand_read, echo;
  for (auto _ : state) {
    int32_t id = 0, result = -5;
    kernel_insert.Time([&] { kernel->Call<&IKernel::InsertFile>(kParent, info, id, -1, result); });
    hand_insert.Time([&] {
      insert.SetVariable("DOC_CONTENT", talvex::db::Value(bytes));
      insert.Execute();
      db.Commit();
    });
    Variant content;
    kernel_read.Time([&] { kernel->Call<&IKernel::GetFileContent>(id, -1, content, result); });
    if (result != 0 || content.Bytes().size() != kSize) state.SkipWithError("kernel failed");
    hand_read.Time([&] {
      select.SetVariable("DOCUMENT_ID", insert.GetVariable("DOCUMENT_ID"));
      select.Execute();
      benchmark::DoNotOptimize(Variant::ByteArray(select.Field(0).AsBytes()));
    });
    Variant echoed;
    echo.Time([&] { server.Control().Call<&kt::IKernelControl::Echo>(array, echoed); });
    if (echoed.Bytes().size() != kSize) state.SkipWithError("echo failed");
  }
  kernel->Call<&IKernel::DisconnectUser>();
  Query cleanup(&db);
  cleanup.SetSQL("delete from documents_tree where parent = " + std::to_string(kParent));
  cleanup.Execute();
  db.Commit();

  const double n = static_cast<double>(state.iterations());
  const double kernel_ms = kernel_insert.Milliseconds(n) + kernel_read.Milliseconds(n);
  const double hand_ms = hand_insert.Milliseconds(n) + hand_read.Milliseconds(n) + echo.Milliseconds(n);
  state.counters["kernel_insert_ms"] = kernel_insert.Milliseconds(n);
  state.counters["kernel_read_ms"] = kernel_read.Milliseconds(n);
  state.counters["hand_insert_ms"] = hand_insert.Milliseconds(n);
  state.counters["hand_read_ms"] = hand_read.Milliseconds(n);
  state.counters["echo_ms"] = echo.Milliseconds(n);
  state.counters["kernel_ms"] = kernel_ms;
  state.counters["hand_ms"] = hand_ms;
  state.counters["ratio"] = kernel_ms / hand_ms;
}

BENCHMARK(BM_FileThroughKernelVsByHand)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  benchmark::Initialize(&argc, argv);
  kt::KernelServer::Get();  // forks the server before this process's broker exists
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::map<std::string, double>& c = recorder.counters;
  if (c.count("BM_FileThroughKernelVsByHand.ratio")) {
    std::printf(
        "16 MiB InsertFile + GetFileContent: kernel %.1f ms, by hand %.1f ms (prepared insert,"
        " commit, select, one broker round trip), kernel / by hand = %.2f (goal <= 1.3)\n",
        c["BM_FileThroughKernelVsByHand.kernel_ms"], c["BM_FileThroughKernelVsByHand.hand_ms"],
        c["BM_FileThroughKernelVsByHand.ratio"]);
  }
  benchmark::Shutdown();
  return 0;
}
