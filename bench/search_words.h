#pragma once
// The words of the documents search's benchmark data: 20,000 stems, each a root of its own
// that no ending strips, with glossary id rank + 1, drawn with probability 1/(rank + 1).
#include <cstdint>
#include <string>
#include <vector>

namespace talvex::bench {

inline constexpr int kStems = 20000;

// The stem of rank `n` (its word as a user types it).
std::string Root(int n);
// The WordCodes of every rank, in UTF-8, as the packer stores them.
const std::vector<std::string>& RankCodes();

// A linear congruential step: the next pseudo-random number of `x`.
uint32_t NextRandom(uint32_t& x);

// Ranks with probability 1/(rank + 1), by the cumulative table.
class SkewedRanks {
 public:
  SkewedRanks();
  int Draw(uint32_t& x) const;

 private:
  std::vector<double> cumulative_;
};

}  // namespace talvex::bench
