#include "platform/host/allocator.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace talvex::host {

void TuneAllocator() {
  // Blocks up to 32 MiB come from the heap; up to 64 MiB free at a heap's top stay for reuse.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)));
}

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace talvex::host
