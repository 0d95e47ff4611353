#include "platform/jet/row_writer.h"

#include <algorithm>

#include "platform/jet/page_image.h"

namespace talvex::jet {
namespace {

void PutU16(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

std::string Header(std::uint32_t length_and_flags, std::uint32_t pointer) {
  std::string out(12, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  StoreU32(p, length_and_flags);
  StoreU32(p + 4, pointer);
  return out;
}

}  // namespace

std::string InlineLongValue(const std::string& bytes) {
  return Header(static_cast<std::uint32_t>(bytes.size()) | 0x80000000u, 0) + bytes;
}

std::string LongValueReference(std::size_t length, std::uint32_t row_pointer, bool single) {
  return Header(static_cast<std::uint32_t>(length) | (single ? 0x40000000u : 0), row_pointer);
}

std::string EncodeRow(const TableDefinition& table, const std::vector<FieldValue>& fields) {
  std::size_t column_count = table.max_columns, fixed_size = 0, var_count = 0;
  bool has_var = false;
  for (const Column& c : table.columns) {
    column_count = std::max<std::size_t>(column_count, c.number + 1u);
    if (c.type == kBoolean) continue;
    if (c.IsFixed()) {
      fixed_size = std::max<std::size_t>(fixed_size, c.fixed_offset + c.length);
    } else {
      has_var = true;
      var_count = std::max<std::size_t>(var_count, c.var_index + 1u);
    }
  }
  std::string row;
  PutU16(row, column_count);
  row.resize(2 + fixed_size, '\0');
  std::vector<std::uint8_t> mask((column_count + 7) / 8, 0);
  std::vector<std::size_t> var_offsets(var_count, 0);
  std::vector<const FieldValue*> var_values(var_count, nullptr);

  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    const FieldValue& f = fields[i];
    const bool present = c.type == kBoolean ? f.flag : !f.null;
    if (present) mask[c.number / 8] |= 1 << (c.number % 8);
    if (f.null || c.type == kBoolean) continue;
    if (c.IsFixed()) {
      row.replace(2 + c.fixed_offset, std::min<std::size_t>(f.stored.size(), c.length), f.stored, 0, c.length);
    } else {
      var_values[c.var_index] = &f;
    }
  }
  if (has_var) {
    for (std::size_t slot = 0; slot < var_count; ++slot) {
      var_offsets[slot] = row.size();
      if (var_values[slot]) row += var_values[slot]->stored;
    }
    const std::size_t eod = row.size();
    PutU16(row, eod);
    for (std::size_t slot = var_count; slot-- > 0;) PutU16(row, var_offsets[slot]);
    PutU16(row, var_count);
  }
  row.append(reinterpret_cast<const char*>(mask.data()), mask.size());
  return row;
}

}  // namespace talvex::jet
