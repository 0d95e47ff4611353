#pragma once
// What the benchmarks share: a stopwatch for two sides timed call by call, and a reporter that
// keeps each benchmark's median counters for the closing ratio lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace talvex::bench {

// The two sides alternate call by call, so that changing load falls on both alike.
class Stopwatch {
 public:
  template <typename F>
  void Time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    total_ += std::chrono::steady_clock::now() - start;
  }
  double Milliseconds(double per) const {
    return std::chrono::duration<double, std::milli>(total_).count() / per;
  }
  double Microseconds(double per) const {
    return std::chrono::duration<double, std::micro>(total_).count() / per;
  }

 private:
  std::chrono::steady_clock::duration total_{};
};

// Prints as the console reporter does and keeps the median run's counters by
// "Benchmark.counter".
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      for (const auto& [name, counter] : run.counters) {
        counters[run.run_name.function_name + "." + name] = counter.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> counters;
};

}  // namespace talvex::bench
