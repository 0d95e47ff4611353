#pragma once
// Writes an index's pages from its entries in key order: leaf pages (0x04) of entries, each a
// key and the row's page (3 bytes) and row number, big-endian; above them intermediate pages
// (0x03) whose entries are each child's last entry and the child's page, up to one root.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/page_allocator.h"
#include "platform/jet/page_image.h"

namespace talvex::jet {

inline constexpr std::size_t kIndexEntriesStart = 0x1E0;
inline constexpr std::size_t kIndexMaskStart = 0x1B;

// Answers the root page; `pages` receives every page written.
std::uint32_t WriteIndexPages(PageImage& image, PageAllocator& allocator, std::uint32_t table_page,
                              const std::vector<std::string_view>& entries, std::set<std::uint32_t>& pages);

// The entries of an index in page order, read from its root with a bound and a cycle check.
std::vector<std::string> ReadIndexEntries(const PageImage& image, std::uint32_t root);

// The data row an entry points to: page << 8 | row.
std::uint32_t EntryRowPointer(const std::string& entry);

}  // namespace talvex::jet
