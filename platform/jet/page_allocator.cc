#include "platform/jet/page_allocator.h"

namespace talvex::jet {

std::uint32_t PageAllocator::Take() {
  std::uint32_t page;
  if (!free_.empty()) {
    page = *free_.begin();
    free_.erase(free_.begin());
  } else {
    page = image_.AppendPage();
  }
  taken_.insert(page);
  return page;
}

}  // namespace talvex::jet
