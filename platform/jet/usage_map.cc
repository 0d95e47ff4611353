#include "platform/jet/usage_map.h"

#include <cstring>

#include "platform/jet/data_page.h"
#include "platform/jet/jet_error.h"

namespace talvex::jet {
namespace {

constexpr std::uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;

// The map row, writable.
struct MapRow {
  std::uint8_t* data;
  std::size_t length;
};

MapRow Locate(PageImage& image, std::uint32_t row_pointer) {
  const RowSpan span = RowAt(image, row_pointer);
  if (span.length < 5) throw JetError("the file is damaged: a page map is too short");
  const std::size_t offset = span.data - image.At(row_pointer >> 8, 0, kPageSize);
  return {image.MutableAt(row_pointer >> 8, offset, span.length), span.length};
}

bool IsMapPage(const PageImage& image, std::uint32_t page) {
  return page != 0 && page < image.PageCount() && image.U8(page, 0) == 0x05;
}

}  // namespace

std::set<std::uint32_t> ReadUsageMap(const PageImage& image, std::uint32_t row_pointer) {
  std::set<std::uint32_t> pages;
  const RowSpan row = RowAt(image, row_pointer);
  if (row.length < 5) throw JetError("the file is damaged: a page map is too short");
  const std::uint32_t count = image.PageCount();
  auto add_bits = [&](const std::uint8_t* bits, std::size_t length, std::uint64_t first) {
    for (std::size_t i = 0; i < length; ++i) {
      if (!bits[i]) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const std::uint64_t page = first + i * 8 + bit;
        if ((bits[i] >> bit & 1) && page < count) pages.insert(static_cast<std::uint32_t>(page));
      }
    }
  };
  if (row.data[0] == 0) {
    add_bits(row.data + 5, row.length - 5, LoadU32(row.data + 1));
  } else if (row.data[0] == 1) {
    for (std::size_t slot = 0; 1 + 4 * slot + 4 <= row.length; ++slot) {
      const std::uint32_t map_page = LoadU32(row.data + 1 + 4 * slot);
      if (!IsMapPage(image, map_page)) continue;
      add_bits(image.At(map_page, 4, kPageSize - 4), kPageSize - 4, std::uint64_t{slot} * kPagesPerMapPage);
    }
  } else {
    throw JetError("the file is damaged: a page map has an unknown type");
  }
  return pages;
}

std::set<std::uint32_t> UsageMapPages(const PageImage& image, std::uint32_t row_pointer) {
  std::set<std::uint32_t> pages;
  const RowSpan row = RowAt(image, row_pointer);
  if (row.length < 5 || row.data[0] != 1) return pages;
  for (std::size_t slot = 0; 1 + 4 * slot + 4 <= row.length; ++slot) {
    const std::uint32_t map_page = LoadU32(row.data + 1 + 4 * slot);
    if (IsMapPage(image, map_page)) pages.insert(map_page);
  }
  return pages;
}

bool SetUsageBit(PageImage& image, std::uint32_t row_pointer, std::uint32_t page, bool value) {
  MapRow row = Locate(image, row_pointer);
  std::uint8_t* byte = nullptr;
  int bit = 0;
  if (row.data[0] == 0) {
    const std::uint32_t start = LoadU32(row.data + 1);
    if (page < start || page - start >= (row.length - 5) * 8) return false;
    byte = row.data + 5 + (page - start) / 8;
    bit = (page - start) % 8;
  } else {
    const std::size_t slot = page / kPagesPerMapPage;
    if (1 + 4 * slot + 4 > row.length) return false;
    const std::uint32_t map_page = LoadU32(row.data + 1 + 4 * slot);
    if (!IsMapPage(image, map_page)) return false;
    const std::uint32_t within = page % kPagesPerMapPage;
    byte = image.MutableAt(map_page, 4 + within / 8, 1);
    bit = within % 8;
  }
  if (value) {
    *byte |= 1 << bit;
  } else {
    *byte &= ~(1 << bit);
  }
  return true;
}

void WriteUsageMap(PageImage& image, std::uint32_t row_pointer, const std::set<std::uint32_t>& pages,
                   PageAllocator& allocator) {
  MapRow row = Locate(image, row_pointer);
  const std::size_t window = (row.length - 5) * 8;
  if (row.data[0] == 0 && (pages.empty() || *pages.rbegin() - *pages.begin() < window)) {
    std::memset(row.data + 5, 0, row.length - 5);
    const std::uint32_t start = pages.empty() ? 0 : *pages.begin() / 8 * 8;
    StoreU32(row.data + 1, start);
    for (std::uint32_t page : pages) SetUsageBit(image, row_pointer, page, true);
    return;
  }
  // Type 1: keep the bitmap pages it has, clear them, add those the pages need.
  const std::size_t slots = (row.length - 1) / 4;
  std::vector<std::uint32_t> map_pages(slots, 0);
  if (row.data[0] == 1) {
    for (std::size_t slot = 0; slot < slots; ++slot) {
      const std::uint32_t map_page = LoadU32(row.data + 1 + 4 * slot);
      if (IsMapPage(image, map_page)) map_pages[slot] = map_page;
    }
  }
  for (std::uint32_t page : pages) {
    const std::size_t slot = page / kPagesPerMapPage;
    if (slot >= slots) throw JetError("the file would grow past what a page map can hold");
    if (map_pages[slot] == 0) {
      map_pages[slot] = allocator.Take();
      // Locate again: taking a page may have grown the image and moved its bytes.
      std::uint8_t* header = image.MutableAt(map_pages[slot], 0, 4);
      header[0] = 0x05;
      header[1] = 0x01;
      header[2] = header[3] = 0;
    }
  }
  row = Locate(image, row_pointer);
  std::memset(row.data, 0, row.length);
  row.data[0] = 1;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    StoreU32(row.data + 1 + 4 * slot, map_pages[slot]);
    if (map_pages[slot]) std::memset(image.MutableAt(map_pages[slot], 4, kPageSize - 4), 0, kPageSize - 4);
  }
  for (std::uint32_t page : pages) SetUsageBit(image, row_pointer, page, true);
}

}  // namespace talvex::jet
