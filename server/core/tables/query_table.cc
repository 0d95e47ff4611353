#include "server/core/tables/query_table.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/call/call_scope.h"
#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

constexpr uint8_t kNoKind = 0xFF;
// What a cell of a table holds besides its value's text (its slot, a string's header).
constexpr std::int64_t kCellBytes = 48;

// What a table made of a query's rows holds, charged before each row is copied (ORA-04030 past
// the call's memory): its cells, and while a row is copied the copies a value passes through
// on its way into its cell (the field's value, its text, the cell's code page): two more of the
// row's largest value, which for a value of many MB are what the process holds most of.
class RowCharges {
 public:
  void TakeRow(const db::Query& query, int columns) {
    std::int64_t bytes = columns * kCellBytes;
    std::int64_t largest = 0;
    for (int col = 0; col < columns; ++col) {
      const auto field = static_cast<std::int64_t>(query.FieldBytes(col));
      bytes += field;
      largest = std::max(largest, field);
    }
    db::Take(cells_, bytes);
    db::ThrowIfRefused(copying_.Set(2 * largest));
  }
  // The table has gone.
  void Release() {
    cells_.Release(cells_.bytes());
    copying_.Release(copying_.bytes());
  }

 private:
  call::Charge cells_;
  call::Charge copying_;
};

}  // namespace

Variant CellValue(const db::Value& value, uint8_t kind) {
  switch (kind) {
    case akInteger: {
      const int64_t v = value.AsInteger();
      // A 64-bit column may hold more than a cell does: refuse rather than wrap.
      if (v < INT32_MIN || v > INT32_MAX) throw EAnyArrayValueError("Integer out of range");
      return Variant(static_cast<int32_t>(v));
    }
    case akByte: {
      const int64_t v = value.AsInteger();
      if (v < 0 || v > 255) throw EAnyArrayValueError("Byte out of range");
      return Variant(static_cast<int32_t>(v));
    }
    case akFloat:
      return Variant(value.AsFloat());
    case akDateTime:
      return Variant::Date(value.AsDate().serial);
    default:
      return Variant(value.AsString());
  }
}

namespace {

// The rows of an executed query as a table of `kinds`, what it holds charged to `charges`.
TAnyArray RowsToTable(db::Query& query, const std::vector<uint8_t>& kinds, RowCharges& charges) {
  if (static_cast<int>(kinds.size()) != query.FieldCount()) {
    throw EAnyArrayTypesError("The query has " + std::to_string(query.FieldCount()) +
                              " fields for " + std::to_string(kinds.size()) + " column kinds");
  }
  TAnyArray table = TAnyArray::CreateTyped(kinds, NullAware::kOn);
  const int columns = static_cast<int>(kinds.size());
  for (int32_t row = 0; !query.Eof(); query.Next(), ++row) {
    charges.TakeRow(query, columns);
    table.SetCount(row + 1);
    for (int col = 0; col < columns; ++col) {
      // A NULL leaves the cell as the new row has it: 0, empty, date 0.
      if (!query.FieldIsNull(col)) table.SetValue(row, col, CellValue(query.Field(col), kinds[col]));
    }
  }
  return table;
}

// `table`, built of `query`'s rows, as the compressed image of a reply. Each copy goes before
// the next is made, what is held charged meanwhile: the query's rows once the table holds
// them, the table once its image is written, the image once it is compressed; the packed
// bytes stay charged until the call ends (its reply carries them).
Variant PackForReply(db::Query& query, TAnyArray table, RowCharges& charges) {
  query.Close();
  call::Charge image_charge;
  db::Take(image_charge, table.PackedSize());
  std::vector<uint8_t> image = table.SaveToBuffer(false);
  { const TAnyArray gone(std::move(table)); }
  charges.Release();
  db::Take(image_charge, static_cast<std::int64_t>(compressBound(image.size())));  // the stream
  std::vector<uint8_t> packed = TAnyArray::Compress(image);
  db::ThrowIfRefused(call::HoldUntilCallEnds(static_cast<std::int64_t>(packed.size())));
  return Variant::ByteArray(std::move(packed));
}

// The same as a compressed table into `out`: the number of rows.
int32_t RowsToAnyArray(db::Query& query, const std::vector<uint8_t>& kinds, Variant& out) {
  RowCharges charges;
  TAnyArray table = RowsToTable(query, kinds, charges);
  const int32_t count = table.Count();
  out = PackForReply(query, std::move(table), charges);
  return count;
}

}  // namespace

uint8_t OracleTypeToAnyArrayType(db::DataType type, uint8_t fallback) {
  switch (type) {
    case db::otInteger:
    case db::otLong:
      return akInteger;
    case db::otFloat:
    case db::otNumber:
      return akFloat;
    case db::otString:
    case db::otChar:
    case db::otCString:
    case db::otCLOB:
      return akString;
    case db::otDate:
      return akDateTime;
    default:
      return fallback;
  }
}

std::vector<uint8_t> QueryFieldKinds(const db::Query& query) {
  std::vector<uint8_t> kinds;
  kinds.reserve(static_cast<std::size_t>(query.FieldCount()));
  for (int i = 0; i < query.FieldCount(); ++i) {
    const uint8_t kind = OracleTypeToAnyArrayType(query.FieldType(i), kNoKind);
    if (kind == kNoKind) {
      throw EAnyArrayTypeError("Field " + query.FieldName(i) + " of type " +
                               std::to_string(query.FieldType(i)) + " has no column kind");
    }
    kinds.push_back(kind);
  }
  return kinds;
}

int32_t QueryToAnyArray(db::Query& query, Variant& out) {
  query.Close();
  query.Execute();
  return RowsToAnyArray(query, QueryFieldKinds(query), out);
}

int32_t QueryToAnyArray(db::Query& query, const std::vector<uint8_t>& kinds, Variant& out) {
  query.Close();
  query.Execute();
  return RowsToAnyArray(query, kinds, out);
}

TAnyArray QueryToTable(db::Query& query, const std::vector<uint8_t>& kinds) {
  query.Close();
  query.Execute();
  RowCharges charges;  // while it is built; the caller holds it from then on
  return RowsToTable(query, kinds, charges);
}

int32_t QueryToAnyArray(db::Query& query, Variant& out, int32_t error_value) {
  try {
    return QueryToAnyArray(query, out);
  } catch (const std::exception&) {
    return error_value;
  }
}

int32_t QueryToReportTables(db::Query& query, NullAware null_aware, Variant& list,
                            Variant& names) {
  const int columns = query.FieldCount();
  std::vector<uint8_t> kinds;
  std::vector<int> sources;  // the field each column reads: the first of its name
  std::vector<AnyArrayArg> name_row;
  kinds.reserve(static_cast<std::size_t>(columns));
  for (int col = 0; col < columns; ++col) {
    // A column reads the first field of its name, and takes that field's kind with its values.
    const int source = query.FieldIndex(query.FieldName(col));
    const db::DataType type = query.FieldType(source);
    uint8_t kind = OracleTypeToAnyArrayType(type, akString);
    if (type == db::otInteger && query.FieldSize(source) > 4) kind = akFloat;
    if (type == db::otBoolean) kind = akByte;
    kinds.push_back(kind);
    sources.push_back(source);
    name_row.emplace_back(query.FieldName(col));
  }
  TAnyArray table = TAnyArray::CreateTyped(kinds, null_aware);
  RowCharges charges;
  for (int32_t row = 0; !query.Eof(); query.Next(), ++row) {
    charges.TakeRow(query, columns);
    table.SetCount(row + 1);
    for (int col = 0; col < columns; ++col) {
      const int field = sources[static_cast<std::size_t>(col)];
      if (!query.FieldIsNull(field)) {
        table.SetValue(row, col, CellValue(query.Field(field), kinds[static_cast<std::size_t>(col)]));
      }
    }
  }
  TAnyArray name_table =
      TAnyArray::CreateTyped(std::vector<uint8_t>(kinds.size(), akString), null_aware);
  name_table.AddRow(name_row);
  const int32_t count = table.Count();
  Variant packed_list = PackForReply(query, std::move(table), charges);
  names = name_table.SaveToVariant(true);
  list = std::move(packed_list);
  return count;
}

}  // namespace talvex::core
