#include "platform/jet/table_definition.h"

#include <set>

#include "platform/jet/jet_error.h"
#include "platform/jet/jet_text.h"
#include "platform/text/strings.h"

namespace talvex::jet {
namespace {

// A definition longer than this many pages is taken for a damaged chain.
constexpr std::size_t kMaxDefinitionPages = 64;
constexpr std::size_t kColumnSize = 25, kRealIndexSize = 52, kLogicalIndexSize = 28;
constexpr std::size_t kMaxIndexColumns = 10;

// The definition's bytes with each byte's file offset, read along the chain of TDEF pages.
class DefinitionBytes {
 public:
  DefinitionBytes(const PageImage& image, std::uint32_t first, const std::string& table) : table_(table) {
    std::set<std::uint32_t> seen;
    for (std::uint32_t page = first; page != 0; page = image.U32(page, 4)) {
      if (!seen.insert(page).second || seen.size() > kMaxDefinitionPages) Fail();
      if (image.U8(page, 0) != 0x02) Fail();
      pages.push_back(page);
      const std::size_t skip = bytes_.empty() ? 0 : 8;  // continuation pages repeat the header
      const std::uint8_t* data = image.At(page, 0, kPageSize);
      for (std::size_t i = skip; i < kPageSize; ++i) {
        bytes_.push_back(data[i]);
        offsets_.push_back(std::size_t{page} * kPageSize + i);
      }
    }
  }
  const std::uint8_t* At(std::size_t offset, std::size_t length) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) Fail();
    return bytes_.data() + offset;
  }
  std::uint8_t U8(std::size_t offset) const { return *At(offset, 1); }
  std::uint16_t U16(std::size_t offset) const { return LoadU16(At(offset, 2)); }
  std::uint32_t U32(std::size_t offset) const { return LoadU32(At(offset, 4)); }
  std::size_t FileOffset(std::size_t offset) const {
    At(offset, 4);
    return offsets_[offset];
  }
  // A name: 16-bit byte length and UCS-2 text.
  std::string Name(std::size_t& offset) const {
    const std::uint16_t length = U16(offset);
    std::string name = DecodeJetText(At(offset + 2, length), length);
    offset += 2 + length;
    return name;
  }
  [[noreturn]] void Fail() const {
    throw JetError("the file is damaged: the definition of table " + table_ + " cannot be read");
  }

  std::vector<std::uint32_t> pages;

 private:
  std::string table_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> offsets_;
};

}  // namespace

const Column* TableDefinition::FindColumn(std::string_view wanted) const {
  for (const Column& column : columns) {
    if (text::SameText(column.name, wanted)) return &column;
  }
  return nullptr;
}

TableDefinition ReadTableDefinition(const PageImage& image, std::uint32_t page,
                                    const std::string& name) {
  DefinitionBytes def(image, page, name);
  TableDefinition table;
  table.name = name;
  table.page = page;
  table.pages = def.pages;
  table.row_count = def.U32(0x10);
  table.row_count_pos = def.FileOffset(0x10);
  table.autonumber = def.U32(0x14);
  table.autonumber_pos = def.FileOffset(0x14);
  table.table_type = def.U8(0x28);
  table.max_columns = def.U16(0x29);
  const std::uint16_t column_count = def.U16(0x2D);
  const std::uint32_t logical_count = def.U32(0x2F);
  const std::uint32_t real_count = def.U32(0x33);
  table.used_map = def.U32(0x37);
  table.free_map = def.U32(0x3B);
  // Counts bounded by what the pages can hold before anything is sized by them.
  if (real_count > 1000 || logical_count > 1000) def.Fail();

  std::size_t offset = 0x3F;
  std::vector<std::size_t> row_count_pos;
  for (std::uint32_t i = 0; i < real_count; ++i, offset += 12) {
    row_count_pos.push_back(def.FileOffset(offset + 4));
  }
  def.At(offset, std::size_t{column_count} * kColumnSize);
  for (std::uint16_t i = 0; i < column_count; ++i, offset += kColumnSize) {
    const std::uint8_t* c = def.At(offset, kColumnSize);
    Column column;
    column.type = c[0];
    column.number = LoadU16(c + 5);
    column.var_index = LoadU16(c + 7);
    column.sort_order = LoadU16(c + 11);
    column.precision = c[11];
    column.scale = c[12];
    column.flags = c[15];
    column.fixed_offset = LoadU16(c + 21);
    column.length = LoadU16(c + 23);
    if (column.number >= 4096) def.Fail();
    table.columns.push_back(column);
  }
  for (Column& column : table.columns) column.name = def.Name(offset);

  for (std::uint32_t i = 0; i < real_count; ++i, offset += kRealIndexSize) {
    const std::uint8_t* x = def.At(offset, kRealIndexSize);
    RealIndex index;
    for (std::size_t k = 0; k < kMaxIndexColumns; ++k) {
      const std::uint16_t number = LoadU16(x + 4 + 3 * k);
      if (number == 0xFFFF) continue;
      std::size_t position = 0;
      while (position < table.columns.size() && table.columns[position].number != number) ++position;
      if (position == table.columns.size()) def.Fail();
      index.columns.push_back({position, x[6 + 3 * k] != 0});
    }
    index.used_map = LoadU32(x + 34);
    index.first_page = LoadU32(x + 38);
    index.first_page_pos = def.FileOffset(offset + 38);
    index.flags = x[46];
    index.row_count_pos = row_count_pos[i];
    table.indexes.push_back(index);
  }
  std::vector<std::pair<std::uint32_t, bool>> logical;  // real index, primary
  for (std::uint32_t i = 0; i < logical_count; ++i, offset += kLogicalIndexSize) {
    const std::uint8_t* x = def.At(offset, kLogicalIndexSize);
    logical.emplace_back(LoadU32(x + 8), x[23] == 0x01);
  }
  for (const auto& [real, primary] : logical) {
    const std::string index_name = def.Name(offset);
    if (real >= table.indexes.size()) def.Fail();
    RealIndex& index = table.indexes[real];
    if (index.name.empty()) index.name = index_name;
    index.primary = index.primary || primary;
  }
  for (std::size_t i = 0; i < 4096; ++i, offset += 10) {
    const std::uint16_t number = def.U16(offset);
    if (number == 0xFFFF) break;
    table.long_value_maps.push_back({number, def.U32(offset + 2), def.U32(offset + 6)});
  }
  return table;
}

void PutFieldU32(PageImage& image, std::size_t file_offset, std::uint32_t value) {
  image.PutU32(static_cast<std::uint32_t>(file_offset / kPageSize), file_offset % kPageSize, value);
}

}  // namespace talvex::jet
