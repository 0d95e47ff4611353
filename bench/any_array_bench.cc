// Packing and unpacking a 10,000-row table of (integer, text, date, float), with and without
// compression, and zlib alone on the same image: the difference is what the table itself costs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

constexpr int kRows = 10000;

TAnyArray MakeTable() {
  TAnyArray table =
      TAnyArray::CreateTyped({akInteger, akString, akDateTime, akFloat}, NullAware::kOn);
  for (int i = 0; i < kRows; ++i) {
    table.AddRow({i, "Документ № " + std::to_string(i * 7919 % 100000) + " от отдела кадров",
                  Variant::Date(45000 + i / 24.0), i * 1.25});
  }
  return table;
}

void Rows(benchmark::State& state) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Pack(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  TAnyArray table = MakeTable();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> image = table.SaveToBuffer(compress);
    bytes = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["image bytes"] = static_cast<double>(bytes);
  Rows(state);
}
BENCHMARK(BM_Pack)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Unpack(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  const std::vector<uint8_t> image = MakeTable().SaveToBuffer(compress);
  for (auto _ : state) {
    TAnyArray table(NullAware::kOn);
    table.LoadFromBuffer(image, compress);
    benchmark::DoNotOptimize(table.Count());
  }
  Rows(state);
}
BENCHMARK(BM_Unpack)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibLevel9Alone(benchmark::State& state) {
  const std::vector<uint8_t> image = MakeTable().SaveToBuffer(false);
  std::vector<uint8_t> out(compressBound(image.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, image.data(), image.size(), 9);
    benchmark::DoNotOptimize(out.data());
  }
  Rows(state);
}
BENCHMARK(BM_ZlibLevel9Alone)->Unit(benchmark::kMillisecond);

void BM_InflateAlone(benchmark::State& state) {
  const std::vector<uint8_t> image = MakeTable().SaveToBuffer(false);
  const std::vector<uint8_t> packed = MakeTable().SaveToBuffer(true);
  std::vector<uint8_t> out(image.size());
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, packed.data(), packed.size());
    benchmark::DoNotOptimize(out.data());
  }
  Rows(state);
}
BENCHMARK(BM_InflateAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvex::core

BENCHMARK_MAIN();
