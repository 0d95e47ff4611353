#pragma once
// The operating system's memory status as the client programs show it: the memory load and the
// physical, page-file and virtual figures, and the one-row table that carries them to a client.
#include <cstdint>

#include "platform/variant/variant.h"

namespace talvex::core {

// Byte counts as Linux reports them: the page file is RAM plus swap, the virtual figures are
// this process's address-space limit and what of it is still unused.
struct MemoryStatus {
  double load_percent = 0;  // used physical memory, 0 .. 100
  uint64_t total_physical = 0;
  uint64_t available_physical = 0;
  uint64_t total_page_file = 0;
  uint64_t available_page_file = 0;
  uint64_t total_virtual = 0;
  uint64_t available_virtual = 0;
};

// Reads /proc/meminfo, the address-space limit and this process's size. Throws
// std::runtime_error when /proc cannot be read.
MemoryStatus ReadMemoryStatus();

// The clients read the figures as 32-bit integers: larger ones show as 2^31-1, never negative.
int32_t ClampToInt32(uint64_t bytes);

// The memory row: one row of nine columns, the load as a float, the six byte counts clamped to
// 32 bits, then two zeros.
Variant MemoryStatusRow(const MemoryStatus& status, bool compress);

}  // namespace talvex::core
