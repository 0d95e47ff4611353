#include "server/core/tables/query_table.h"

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

// What the current row's `columns` fields will hold in a table, charged to `cells` before they
// are copied (ORA-04030 past the call's memory).
void TakeRow(const db::Query& query, int columns, call::Charge& cells) {
  std::int64_t bytes = columns * kCellBytes;
  for (int col = 0; col < columns; ++col) bytes += static_cast<std::int64_t>(query.FieldBytes(col));
  db::Take(cells, bytes);
}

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

// The rows of an executed query as a table of `kinds`, what it holds charged to `cells`.
TAnyArray RowsToTable(db::Query& query, const std::vector<uint8_t>& kinds, call::Charge& cells) {
  if (static_cast<int>(kinds.size()) != query.FieldCount()) {
    throw EAnyArrayTypesError("The query has " + std::to_string(query.FieldCount()) +
                              " fields for " + std::to_string(kinds.size()) + " column kinds");
  }
  TAnyArray table = TAnyArray::CreateTyped(kinds, NullAware::kOn);
  const int columns = static_cast<int>(kinds.size());
  for (int32_t row = 0; !query.Eof(); query.Next(), ++row) {
    TakeRow(query, columns, cells);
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
Variant PackForReply(db::Query& query, TAnyArray table, call::Charge& cells) {
  query.Close();
  call::Charge image_charge;
  db::Take(image_charge, table.PackedSize());
  std::vector<uint8_t> image = table.SaveToBuffer(false);
  { const TAnyArray gone(std::move(table)); }
  cells.Release(cells.bytes());
  std::vector<uint8_t> packed = TAnyArray::Compress(image);
  const call::Refusal refusal = call::HoldUntilCallEnds(static_cast<std::int64_t>(packed.size()));
  if (refusal != call::Refusal::kNone) throw db::MemoryRefused(refusal);
  return Variant::ByteArray(std::move(packed));
}

// The same as a compressed table into `out`: the number of rows.
int32_t RowsToAnyArray(db::Query& query, const std::vector<uint8_t>& kinds, Variant& out) {
  call::Charge cells;
  TAnyArray table = RowsToTable(query, kinds, cells);
  const int32_t count = table.Count();
  out = PackForReply(query, std::move(table), cells);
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
  call::Charge cells;  // while it is built; the caller holds it from then on
  return RowsToTable(query, kinds, cells);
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
  call::Charge cells;
  for (int32_t row = 0; !query.Eof(); query.Next(), ++row) {
    TakeRow(query, columns, cells);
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
  Variant packed_list = PackForReply(query, std::move(table), cells);
  names = name_table.SaveToVariant(true);
  list = std::move(packed_list);
  return count;
}

}  // namespace talvex::core
