#include "platform/host/allocator.h"

#include <malloc.h>

namespace talvex::host {

void TuneAllocatorForLargeResults() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace talvex::host
