#pragma once
// Call latencies of many client processes, merged: a log-scale histogram (buckets 1 % wide
// from 1 us to 100 s) that travels between processes as one line of text.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace talvex::bench {

class LatencyHistogram {
 public:
  LatencyHistogram() : counts_(kBuckets, 0) {}

  void Add(double microseconds) {
    const double us = microseconds < 1 ? 1 : microseconds;
    auto bucket = static_cast<size_t>(std::log(us) / std::log(kRatio));
    counts_[bucket < kBuckets ? bucket : kBuckets - 1] += 1;
    ++total_;
  }
  void Merge(const LatencyHistogram& other) {
    for (size_t i = 0; i < kBuckets; ++i) counts_[i] += other.counts_[i];
    total_ += other.total_;
  }
  std::uint64_t Count() const { return total_; }

  // The latency in milliseconds below which `fraction` of the calls fell (0 when none).
  double Quantile(double fraction) const {
    if (total_ == 0) return 0;
    const auto wanted = static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(total_)));
    std::uint64_t seen = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
      seen += counts_[i];
      if (seen >= wanted && counts_[i] != 0) return std::pow(kRatio, static_cast<double>(i) + 0.5) / 1000;
    }
    return std::pow(kRatio, kBuckets) / 1000;
  }
  double Max() const {
    for (size_t i = kBuckets; i-- > 0;) {
      if (counts_[i] != 0) return std::pow(kRatio, static_cast<double>(i) + 1) / 1000;
    }
    return 0;
  }

  // "bucket:count" pairs of the non-empty buckets, blank-separated.
  std::string ToText() const {
    std::ostringstream out;
    for (size_t i = 0; i < kBuckets; ++i) {
      if (counts_[i] != 0) out << i << ':' << counts_[i] << ' ';
    }
    return out.str();
  }
  void AddText(std::istream& in) {
    std::string pair;
    while (in >> pair) {
      const size_t colon = pair.find(':');
      if (colon == std::string::npos) continue;
      const size_t bucket = std::stoul(pair.substr(0, colon));
      const std::uint64_t count = std::stoull(pair.substr(colon + 1));
      if (bucket < kBuckets) counts_[bucket] += count, total_ += count;
    }
  }

 private:
  static constexpr double kRatio = 1.01;
  static constexpr size_t kBuckets = 1852;  // 1.01^1852 us is about 100 s
  std::vector<std::uint64_t> counts_;
  std::uint64_t total_ = 0;
};

}  // namespace talvex::bench
