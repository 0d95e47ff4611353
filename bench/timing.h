#pragma once
// Timing helpers of the benchmarks that time their own rounds (no benchmark library).
#include <algorithm>
#include <chrono>
#include <vector>

namespace talvex::bench {

// Milliseconds since `start`.
inline double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of a sample (of an even count, the upper middle one).
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace talvex::bench
