#pragma once
// The largest table a client sends: what a packed table or a data set packet that arrives in a
// request may unpack to. Compressed input inflates many hundred times over (a few hundred KB of
// zeros make a gigabyte), and every value read becomes a cell of tens of bytes, so the readers
// of client input stop at these bounds before they make what lies past them. The VARIANT caps
// of the remote interfaces (server/remote/variant_caps.h) count their rows by the same measure.
#include <cstddef>
#include <cstdint>

namespace talvex::core {

// Rows and values per row of the widest list of rows a client sends (a document's values, a
// contact's card): 10,000 rows of 24 values.
inline constexpr int32_t kMaxInputRows = 10000;
inline constexpr int32_t kMaxInputWidth = 24;
// Values of one table in all, nested tables included: the largest table a client sends is a
// report's criteria, at most 65,535 rows (all a report holds) of 8 values.
inline constexpr int64_t kMaxInputCells = int64_t{65535} * 8;
static_assert(kMaxInputCells >= int64_t{kMaxInputRows} * kMaxInputWidth);
// Bytes one table may inflate to: 240,000 values as texts of 256 characters (the pieces long
// values travel in) with their 8-byte cells, about 60 MiB.
inline constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;

// What the tables and records read from input take in memory is charged before they are made
// (platform/call): a block from the allocator takes its header besides its bytes, and a text
// past the room a string keeps in itself (15 bytes) takes its bytes, its end and a block.
inline constexpr std::int64_t kHeapHeaderBytes = 16;
constexpr std::int64_t HeldTextBytes(std::size_t length) {
  return length > 15 ? static_cast<std::int64_t>(length) + 1 + kHeapHeaderBytes : 0;
}

}  // namespace talvex::core
