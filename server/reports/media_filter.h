#pragma once
// TDocReportFltr: a report template's media filter, which decides which documents and which
// of their properties a report writes. A tree of blocks, each a list of (id, next block)
// entries. Blocks alternate in role: a kind block lists the kinds that may appear at its
// place, each with the block of its properties; a property block lists the properties to write,
// each with the kind block of the documents it references. Block 0 is the kind block of the
// head documents.
//
// Stored form (the inflated content of the template's MEDIAFILTER document), little-endian:
//   N            16-bit: 0 = no filter (nothing else is read), else 2 + the number of blocks
//   n1, list 1   16-bit count, then n1 32-bit ids (kept, no further use)
//   n2, list 2   the same
//   N-2 blocks   each a 16-bit entry count m, then m times (32-bit id, 16-bit next block)
#include <cstdint>
#include <span>
#include <vector>

namespace talvex::reports {

struct TTreeFltrEntry {
  int32_t id = 0;
  uint16_t next = 0;
};
using TTreeFltrBlock = std::vector<TTreeFltrEntry>;

struct TDocReportFltr {
  std::vector<int32_t> FFilterList1;
  std::vector<int32_t> FFilterList2;
  std::vector<TTreeFltrBlock> FTree;  // index = block number
  // Each block's entry ids in entry order: a property block's is the field filter of the
  // documents of its kind.
  std::vector<std::vector<int32_t>> FTreeIds;

  // Replaces the filter with the one stored in `data`. A stream shorter than it declares gives
  // what it holds: the blocks read whole, the last one cut to its whole entries, and none after
  // it. N = 1 declares no block and no "no filter" either: std::invalid_argument. N = 2 is a
  // filter without blocks. Never reads outside `data`.
  void LoadFromStream(std::span<const uint8_t> data);
  void Clear();
  // The most memory the filter read from `data` holds, known before it is read: its entries at
  // twice their stored bytes (an entry, and its id again), and each of the blocks the first
  // number declares at 128 bytes (two lists and their place in the tree, which doubles as it
  // grows), whatever bytes follow.
  static size_t MostHeldBytes(std::span<const uint8_t> data);
};

}  // namespace talvex::reports
