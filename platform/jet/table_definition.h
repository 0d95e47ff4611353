#pragma once
// A table's definition as its TDEF pages hold it: columns, indexes, the row pointers of its page
// maps and the counters the filler rewrites. Positions of the rewritten fields are kept as file
// offsets, since a definition may run over several chained pages.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/page_image.h"

namespace talvex::jet {

enum ColumnType : std::uint8_t {
  kBoolean = 0x01, kByte = 0x02, kInteger = 0x03, kLong = 0x04, kCurrency = 0x05,
  kSingle = 0x06, kDouble = 0x07, kDateTime = 0x08, kBinary = 0x09, kText = 0x0A,
  kOle = 0x0B, kMemo = 0x0C, kGuid = 0x0F, kDecimal = 0x10,
};

struct Column {
  std::string name;
  std::uint8_t type = 0;
  std::uint16_t number = 0;        // bit of the null mask; counts deleted columns
  std::uint16_t var_index = 0;     // slot in a row's variable offset table
  std::uint16_t fixed_offset = 0;  // within the fixed part of a row
  std::uint16_t length = 0;        // bytes (text: two per character)
  std::uint8_t flags = 0;
  std::uint16_t sort_order = 0;    // text: 0x409 is the General order
  std::uint8_t precision = 0, scale = 0;

  bool IsFixed() const { return flags & 0x01; }
  bool IsAutoLong() const { return flags & 0x04; }
  bool IsAutoGuid() const { return flags & 0x40; }
  bool IsLongValue() const { return type == kMemo || type == kOle; }
};

struct IndexColumn {
  std::size_t column = 0;  // position in TableDefinition::columns
  bool ascending = true;
};

// A physical index: the pages and the key layout; `name` is its first logical name.
struct RealIndex {
  std::string name;
  std::vector<IndexColumn> columns;
  std::uint32_t used_map = 0;
  std::uint32_t first_page = 0;
  std::uint8_t flags = 0;
  bool primary = false;
  std::size_t first_page_pos = 0;  // file offset of first_page
  std::size_t row_count_pos = 0;   // file offset of the index's row count

  bool IsUnique() const { return primary || (flags & 0x01); }
  bool IsRequired() const { return primary || (flags & 0x08); }
};

// The page maps of one memo or OLE column's long-value pages.
struct LongValueMaps {
  std::uint16_t column_number = 0;
  std::uint32_t used_map = 0;
  std::uint32_t free_map = 0;
};

struct TableDefinition {
  std::string name;
  std::uint32_t page = 0;
  std::uint32_t row_count = 0;
  std::uint32_t autonumber = 0;  // the last number given
  std::uint8_t table_type = 0;
  std::uint16_t max_columns = 0;
  std::uint32_t used_map = 0;  // row pointers: page << 8 | row
  std::uint32_t free_map = 0;
  std::vector<Column> columns;
  std::vector<RealIndex> indexes;
  std::vector<LongValueMaps> long_value_maps;
  std::vector<std::uint32_t> pages;  // the TDEF chain
  std::size_t row_count_pos = 0, autonumber_pos = 0;

  const Column* FindColumn(std::string_view name) const;
};

// Reads the definition starting at `page`; every count and length is checked against the pages
// read, the chain against cycles and a bound. Throws JetError naming `name` when damaged.
TableDefinition ReadTableDefinition(const PageImage& image, std::uint32_t page,
                                    const std::string& name);

// Writes a 32-bit field at a file offset recorded in a definition.
void PutFieldU32(PageImage& image, std::size_t file_offset, std::uint32_t value);

}  // namespace talvex::jet
