#pragma once
// Page maps: a row holding either a bitmap over a window of pages (type 0: start page, bits) or
// pointers to bitmap pages of type 0x05 (type 1), each covering 4092 * 8 pages in turn. Tables
// keep maps of their pages; page 1's first row maps the pages free in the whole file.
#include <cstdint>
#include <set>
#include <vector>

#include "platform/jet/page_allocator.h"
#include "platform/jet/page_image.h"

namespace talvex::jet {

// Row pointer of the file's free-page map.
inline constexpr std::uint32_t kFreePageMap = 1 << 8;

// Pages whose bit is set, each below the image's page count.
std::set<std::uint32_t> ReadUsageMap(const PageImage& image, std::uint32_t row_pointer);

// Makes the map hold exactly `pages`, in the row's existing size: a type 0 map stays one when
// the pages fit its window, else becomes type 1; bitmap pages it needs come from `allocator`.
void WriteUsageMap(PageImage& image, std::uint32_t row_pointer, const std::set<std::uint32_t>& pages,
                   PageAllocator& allocator);

// Sets or clears one page's bit where the map covers it; answers whether it does.
bool SetUsageBit(PageImage& image, std::uint32_t row_pointer, std::uint32_t page, bool value);

// The bitmap pages a type 1 map points to (none for type 0).
std::set<std::uint32_t> UsageMapPages(const PageImage& image, std::uint32_t row_pointer);

}  // namespace talvex::jet
