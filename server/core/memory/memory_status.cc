#include "server/core/memory/memory_status.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "server/core/tables/one_row_table.h"

namespace talvex::core {
namespace {

// The value of a "Name:   123 kB" line of a /proc file, in bytes; 0 when absent.
uint64_t ProcFileBytes(const char* path, const char* name) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  const size_t name_length = std::strlen(name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name_length, name) == 0 && line.size() > name_length &&
        line[name_length] == ':') {
      unsigned long long kib = 0;
      std::sscanf(line.c_str() + name_length + 1, "%llu", &kib);
      return static_cast<uint64_t>(kib) * 1024;
    }
  }
  return 0;
}

// The user address space of a 64-bit Linux process when no limit is set (47 bits).
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

uint64_t AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kUserAddressSpace;
  return limit.rlim_cur;
}

}  // namespace

MemoryStatus ReadMemoryStatus() {
  MemoryStatus s;
  s.total_physical = ProcFileBytes("/proc/meminfo", "MemTotal");
  s.available_physical = ProcFileBytes("/proc/meminfo", "MemAvailable");
  const uint64_t swap_total = ProcFileBytes("/proc/meminfo", "SwapTotal");
  const uint64_t swap_free = ProcFileBytes("/proc/meminfo", "SwapFree");
  s.total_page_file = s.total_physical + swap_total;
  s.available_page_file = s.available_physical + swap_free;
  if (s.total_physical > 0 && s.available_physical <= s.total_physical)
    s.load_percent = 100.0 * double(s.total_physical - s.available_physical) / double(s.total_physical);
  s.total_virtual = AddressSpaceLimit();
  const uint64_t used_virtual = ProcFileBytes("/proc/self/status", "VmSize");
  s.available_virtual = used_virtual < s.total_virtual ? s.total_virtual - used_virtual : 0;
  return s;
}

int32_t ClampToInt32(uint64_t bytes) {
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(bytes > kMax ? kMax : bytes);
}

Variant MemoryStatusRow(const MemoryStatus& s, bool compress) {
  return PackArgsToVariant({s.load_percent, ClampToInt32(s.total_physical),
                            ClampToInt32(s.available_physical), ClampToInt32(s.total_page_file),
                            ClampToInt32(s.available_page_file), ClampToInt32(s.total_virtual),
                            ClampToInt32(s.available_virtual), int32_t{0}, int32_t{0}},
                           compress);
}

}  // namespace talvex::core
