#include "platform/jet/row_reader.h"

#include <cstring>
#include <set>

#include "platform/jet/jet_error.h"
#include "platform/jet/jet_text.h"
#include "platform/jet/usage_map.h"

namespace talvex::jet {
namespace {

[[noreturn]] void Damaged(const TableDefinition& table) {
  throw JetError("the file is damaged: a row of table " + table.name + " cannot be read");
}

template <typename T>
T Load(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

Value FixedValue(const Column& column, const std::uint8_t* p) {
  switch (column.type) {
    case kByte: return std::int64_t{p[0]};
    case kInteger: return std::int64_t{Load<std::int16_t>(p)};
    case kLong: return std::int64_t{Load<std::int32_t>(p)};
    case kCurrency: return std::int64_t{Load<std::int64_t>(p)};
    case kSingle: return double{Load<float>(p)};
    case kDouble: return Load<double>(p);
    case kDateTime: return Date{Load<double>(p)};
    default: return Bytes{std::string(reinterpret_cast<const char*>(p), column.length)};
  }
}

std::size_t FixedSize(const Column& column) {
  switch (column.type) {
    case kBoolean: return 0;
    case kByte: return 1;
    case kInteger: return 2;
    case kLong: case kSingle: return 4;
    case kCurrency: case kDouble: case kDateTime: return 8;
    case kGuid: return 16;
    case kDecimal: return 17;
    default: return column.length;
  }
}

}  // namespace

std::string ReadLongValue(const PageImage& image, const std::uint8_t* field, std::size_t length) {
  if (length < 12) throw JetError("the file is damaged: a long value is cut short");
  const std::uint32_t header = LoadU32(field);
  const std::size_t total = header & 0x3FFFFFFF;
  const std::uint32_t pointer = LoadU32(field + 4);
  if (header & 0x80000000u) {
    if (total > length - 12) throw JetError("the file is damaged: a long value is cut short");
    return std::string(reinterpret_cast<const char*>(field + 12), total);
  }
  // A value cannot be longer than the file that holds it.
  if (total > image.Bytes().size()) throw JetError("the file is damaged: a long value is too long");
  if (header & 0x40000000u) {
    const RowSpan row = RowAt(image, pointer);
    if (row.length < total) throw JetError("the file is damaged: a long value is cut short");
    return std::string(reinterpret_cast<const char*>(row.data), total);
  }
  std::string value;
  std::set<std::uint32_t> seen;
  for (std::uint32_t next = pointer; value.size() < total;) {
    if (!seen.insert(next).second) throw JetError("the file is damaged: a long value's pages run in a cycle");
    const RowSpan row = RowAt(image, next);
    if (row.length < 4) throw JetError("the file is damaged: a long value is cut short");
    const std::size_t take = std::min(row.length - 4, total - value.size());
    value.append(reinterpret_cast<const char*>(row.data + 4), take);
    next = LoadU32(row.data);
    if (value.size() < total && next == 0) throw JetError("the file is damaged: a long value is cut short");
  }
  return value;
}

std::vector<Value> ReadRow(const PageImage& image, const TableDefinition& table, RowSpan row) {
  std::vector<Value> values(table.columns.size());
  if (row.length < 2) Damaged(table);
  const std::uint8_t* p = row.data;
  const std::size_t columns = LoadU16(p);
  const std::size_t mask_size = (columns + 7) / 8;
  if (mask_size + 2 > row.length) Damaged(table);
  const std::uint8_t* mask = p + row.length - mask_size;
  auto present = [&](const Column& c) { return c.number < columns && (mask[c.number / 8] >> (c.number % 8) & 1); };

  bool has_var = false;
  for (const Column& c : table.columns) has_var = has_var || !c.IsFixed();
  std::size_t var_count = 0, eod = 0;
  const std::uint8_t* var_table = nullptr;
  if (has_var) {
    if (mask_size + 4 > row.length) Damaged(table);
    var_count = LoadU16(mask - 2);
    if (2 * var_count + mask_size + 4 > row.length) Damaged(table);
    var_table = mask - 2 - 2 * var_count;  // last column's offset first
    eod = LoadU16(var_table - 2);
    if (eod > static_cast<std::size_t>(var_table - 2 - p)) Damaged(table);
  }
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    if (c.type == kBoolean) {
      values[i] = present(c);
      continue;
    }
    if (!present(c)) continue;
    if (c.IsFixed()) {
      const std::size_t size = FixedSize(c);
      if (2 + std::size_t{c.fixed_offset} + size > row.length) Damaged(table);
      values[i] = FixedValue(c, p + 2 + c.fixed_offset);
      continue;
    }
    if (c.var_index >= var_count) continue;
    const std::size_t start = LoadU16(var_table + 2 * (var_count - 1 - c.var_index));
    const std::size_t end =
        c.var_index + 1u < var_count ? LoadU16(var_table + 2 * (var_count - 2 - c.var_index)) : eod;
    if (start > end || end > eod) Damaged(table);
    const std::uint8_t* data = p + start;
    const std::size_t length = end - start;
    switch (c.type) {
      case kText: values[i] = DecodeJetText(data, length); break;
      case kMemo: {
        const std::string stored = ReadLongValue(image, data, length);
        values[i] = DecodeJetText(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
        break;
      }
      case kOle: values[i] = Bytes{ReadLongValue(image, data, length)}; break;
      default: values[i] = Bytes{std::string(reinterpret_cast<const char*>(data), length)};
    }
  }
  return values;
}

std::vector<std::vector<Value>> ReadAllRows(const PageImage& image, const TableDefinition& table) {
  std::vector<std::vector<Value>> rows;
  for (std::uint32_t page : ReadUsageMap(image, table.used_map)) {
    if (image.U8(page, 0) != 0x01 || image.U32(page, 4) != table.page) continue;
    for (const RowSpan& row : LiveRows(image, page)) rows.push_back(ReadRow(image, table, row));
  }
  return rows;
}

}  // namespace talvex::jet
