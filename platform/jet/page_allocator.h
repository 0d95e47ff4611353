#pragma once
// Hands out pages for a fill: first the pages freed by emptying the table and those the file
// already lists as free, lowest first, then new pages at the end of the file.
#include <cstdint>
#include <set>
#include <vector>

#include "platform/jet/page_image.h"

namespace talvex::jet {

class PageAllocator {
 public:
  PageAllocator(PageImage& image, std::set<std::uint32_t> free_pages)
      : image_(image), free_(std::move(free_pages)) {}
  std::uint32_t Take();
  const std::set<std::uint32_t>& Taken() const { return taken_; }
  // Pages free before the fill and still free after it.
  const std::set<std::uint32_t>& StillFree() const { return free_; }

 private:
  PageImage& image_;
  std::set<std::uint32_t> free_;
  std::set<std::uint32_t> taken_;
};

}  // namespace talvex::jet
