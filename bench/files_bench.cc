// A 16 MiB file through the kernel over IIOP against doing the same by hand, in one run:
// InsertFile (session -1, committed) and GetFileContent against a direct prepared INSERT with
// its commit and a prepared SELECT of the same bytes on a session of this process, plus one bare
// broker round trip of the same array to the test server (goal: at most 1.3 times). Then the
// server's memory for a file of 127 MiB: the growth of its peak RSS over its RSS before the
// InsertFile, through the InsertFile and through the GetFileContent after it, against the
// file's size (goal: at most 2.3 times: the request's or the reply's copy and one more), what
// stays after each, and their times.
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/files_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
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

long MemoryKib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in /proc/" + std::to_string(pid) + "/status");
}

// Starts the peak RSS (VmHWM) again from the RSS of now; answers that RSS.
long RestartPeak(pid_t pid) {
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
  return MemoryKib(pid, "VmRSS");
}

void FileMemory() {
  constexpr size_t kBig = size_t{127} << 20;
  kt::KernelServer& server = kt::KernelServer::Get();
  const pid_t pid = server.ServerPid();
  auto kernel = server.NewKernel();
  if (kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword).result != 0) {
    std::printf("login failed\n");
    return;
  }
  std::vector<uint8_t> bytes(kBig);
  uint32_t x = 7;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  Variant info = Variant::VariantArray(
      {"huge.bin", "Огромный", "application/octet-stream", Variant::ByteArray(std::move(bytes))});

  const long before = RestartPeak(pid);
  int32_t id = 0, result = -5;
  Stopwatch insert_time, read_time;
  insert_time.Time([&] { kernel->Call<&IKernel::InsertFile>(kParent, info, id, -1, result); });
  const long insert_peak = MemoryKib(pid, "VmHWM") - before;
  info = Variant();
  const long after_insert = RestartPeak(pid) - before;
  Variant content;
  int32_t read_result = -5;
  read_time.Time([&] { kernel->Call<&IKernel::GetFileContent>(id, -1, content, read_result); });
  const long read_peak = MemoryKib(pid, "VmHWM") - before;
  const long after_read = MemoryKib(pid, "VmRSS") - before;
  kernel->Call<&IKernel::DisconnectUser>();
  server.Run("delete from documents_tree where parent = " + std::to_string(kParent));
  if (result != 0 || read_result != 0 || content.Bytes().size() != kBig) {
    std::printf("127 MiB file: InsertFile %d, GetFileContent %d\n", result, read_result);
    return;
  }
  const double mib = static_cast<double>(kBig >> 20);
  std::printf(
      "127 MiB file, server peak RSS over its RSS before: InsertFile %.0f MiB (%.2f x the file),"
      " %.0f MiB kept after it, %.2f s; GetFileContent after it %.0f MiB (%.2f x), %.0f MiB"
      " kept, %.2f s (goal <= 2.3 x)\n",
      insert_peak / 1024.0, insert_peak / 1024.0 / mib, after_insert / 1024.0,
      insert_time.Milliseconds(1000), read_peak / 1024.0, read_peak / 1024.0 / mib,
      after_read / 1024.0, read_time.Milliseconds(1000));
}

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
  FileMemory();
  benchmark::Shutdown();
  return 0;
}
