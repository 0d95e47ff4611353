#include "platform/jet/index_pages.h"

#include <cstring>

#include "platform/jet/jet_error.h"

namespace talvex::jet {
namespace {

constexpr std::size_t kCapacity = kPageSize - kIndexEntriesStart;
constexpr std::size_t kPrevious = 0x0C, kNext = 0x10, kPrefixLength = 0x18;

struct BuiltPage {
  std::uint32_t number;
  std::string last_entry;
};

std::vector<BuiltPage> WriteLevel(PageImage& image, PageAllocator& allocator, std::uint32_t table_page,
                                  std::uint8_t type, const std::vector<std::string_view>& entries,
                                  std::set<std::uint32_t>& pages) {
  // Group entries into pages first, so that each page knows its neighbours.
  std::vector<std::pair<std::size_t, std::size_t>> groups;  // first, end
  for (std::size_t i = 0; i < entries.size() || groups.empty();) {
    std::size_t used = 0, end = i;
    while (end < entries.size() && used + entries[end].size() <= kCapacity) used += entries[end++].size();
    if (end == i && i < entries.size()) throw JetError("an index entry is longer than a page allows");
    groups.emplace_back(i, end);
    i = end;
    if (entries.empty()) break;
  }
  std::vector<std::uint32_t> numbers;
  for (std::size_t g = 0; g < groups.size(); ++g) numbers.push_back(allocator.Take());
  std::vector<BuiltPage> built;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::uint8_t> page(kPageSize, 0);
    page[0] = type;
    page[1] = 0x01;
    StoreU32(page.data() + 4, table_page);
    StoreU32(page.data() + kPrevious, g > 0 ? numbers[g - 1] : 0);
    StoreU32(page.data() + kNext, g + 1 < groups.size() ? numbers[g + 1] : 0);
    StoreU16(page.data() + kPrefixLength, 0);
    std::size_t at = 0;
    for (std::size_t i = groups[g].first; i < groups[g].second; ++i) {
      std::memcpy(page.data() + kIndexEntriesStart + at, entries[i].data(), entries[i].size());
      at += entries[i].size();
      page[kIndexMaskStart + at / 8] |= 1 << (at % 8);
    }
    StoreU16(page.data() + 2, static_cast<std::uint16_t>(kCapacity - at));
    image.WritePage(numbers[g], page);
    pages.insert(numbers[g]);
    built.push_back({numbers[g], std::string(groups[g].second > groups[g].first ? entries[groups[g].second - 1] : "")});
  }
  return built;
}

}  // namespace

std::uint32_t EntryRowPointer(const std::string& entry) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(entry.data() + entry.size() - 4);
  return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]) << 8 | p[3];
}

std::uint32_t WriteIndexPages(PageImage& image, PageAllocator& allocator, std::uint32_t table_page,
                              const std::vector<std::string_view>& entries, std::set<std::uint32_t>& pages) {
  std::vector<BuiltPage> level = WriteLevel(image, allocator, table_page, 0x04, entries, pages);
  while (level.size() > 1) {
    std::vector<std::string> above;
    std::vector<std::string_view> views;
    for (const BuiltPage& child : level) {
      std::string entry = child.last_entry;
      for (int shift = 24; shift >= 0; shift -= 8) entry.push_back(static_cast<char>(child.number >> shift & 0xFF));
      above.push_back(std::move(entry));
    }
    for (const std::string& entry : above) views.push_back(entry);
    level = WriteLevel(image, allocator, table_page, 0x03, views, pages);
  }
  return level.front().number;
}

std::vector<std::string> ReadIndexEntries(const PageImage& image, std::uint32_t root) {
  auto entries_of = [&](std::uint32_t page) {
    std::vector<std::string> out;
    const std::uint8_t* p = image.At(page, 0, kPageSize);
    const std::size_t prefix = LoadU16(p + kPrefixLength);
    std::size_t start = 0;
    for (std::size_t at = 1; at <= kCapacity; ++at) {
      if (!(p[kIndexMaskStart + at / 8] >> (at % 8) & 1)) continue;
      std::string entry(reinterpret_cast<const char*>(p + kIndexEntriesStart + start), at - start);
      if (!out.empty() && prefix) {
        if (prefix > out.front().size()) throw JetError("the file is damaged: an index page cannot be read");
        entry = out.front().substr(0, prefix) + entry;
      }
      if (entry.size() < 4) throw JetError("the file is damaged: an index page cannot be read");
      out.push_back(std::move(entry));
      start = at;
    }
    return out;
  };
  std::set<std::uint32_t> seen;
  std::uint32_t page = root;
  // Down the first entries to the leftmost leaf, then along the leaves.
  while (image.U8(page, 0) == 0x03) {
    if (!seen.insert(page).second) throw JetError("the file is damaged: an index's pages run in a cycle");
    const auto entries = entries_of(page);
    if (entries.empty()) return {};
    const auto* child = reinterpret_cast<const std::uint8_t*>(entries.front().data() + entries.front().size() - 4);
    page = static_cast<std::uint32_t>(child[0]) << 24 | child[1] << 16 | child[2] << 8 | child[3];
  }
  std::vector<std::string> all;
  while (page != 0) {
    if (!seen.insert(page).second) throw JetError("the file is damaged: an index's pages run in a cycle");
    if (image.U8(page, 0) != 0x04) throw JetError("the file is damaged: an index page cannot be read");
    for (std::string& entry : entries_of(page)) all.push_back(std::move(entry));
    page = image.U32(page, kNext);
  }
  return all;
}

}  // namespace talvex::jet
