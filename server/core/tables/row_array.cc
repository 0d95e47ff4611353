/*
 * Converts between database query results and nested variant arrays. QueryToRowArray runs a query
 * again from the start and builds an outer variant array with one inner variant array per row;
 * FieldVariant converts each field. RowElement reads one value back from such a row, counting its
 * index from the row's own low bound. BindValue turns a client's variant into a database bind
 * value.
 */
#include "server/core/tables/row_array.h"

#include <string>
#include <vector>

#include "platform/db/query.h"

namespace talvex::core {
namespace {

// An integer inside the 32-bit range stays an integer. Outside it, say 3000000000, it becomes a
// double, which is exact only up to 2 to the 53rd.
Variant FieldVariant(const db::Value& value) {
  switch (value.kind()) {
    case db::Value::Kind::kNull:
      return Variant();
    case db::Value::Kind::kInteger: {
      const int64_t v = value.AsInteger();
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
      return Variant(static_cast<double>(v));
    }
    case db::Value::Kind::kFloat:
      return Variant(value.AsFloat());
    case db::Value::Kind::kDate:
      return Variant::Date(value.AsDate().serial);
    case db::Value::Kind::kBoolean:
      return Variant(value.AsBoolean());
    case db::Value::Kind::kString:
      return Variant::WideText(value.AsString());
    case db::Value::Kind::kBytes:
      break;
  }
  throw VariantError("A field of bytes has no place in a row array");
}

}  // namespace

int32_t QueryToRowArray(db::Query& query, Variant& out) {
  // Closing first makes Execute start the query afresh, so rows are read from the first one even
  // if the query was already open.
  query.Close();
  query.Execute();
  // Rows gather in a local vector and are moved into out only at the end, so a throw partway
  // through leaves out untouched.
  std::vector<Variant> rows;
  const int columns = query.FieldCount();
  for (; !query.Eof(); query.Next()) {
    std::vector<Variant> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int col = 0; col < columns; ++col) row.push_back(FieldVariant(query.Field(col)));
    rows.push_back(Variant::VariantArray(std::move(row)));
  }
  const auto count = static_cast<int32_t>(rows.size());
  out = Variant::VariantArray(std::move(rows));
  return count;
}

const Variant& RowElement(const Variant& row, int32_t index) {
  if (!row.IsVariantArray()) {
    throw VariantError("A row of " + VarTypeName(row.VType()) + " is no array of values");
  }
  // The index is widened to 64 bits so that subtracting the low bound cannot overflow. With a low
  // bound of 1, index 1 gives position 0.
  const int64_t position = int64_t{index} - row.LowBound();
  if (position < 0 || position >= static_cast<int64_t>(row.Elements().size())) {
    throw VariantError("The row has no element " + std::to_string(index));
  }
  return row.Elements()[static_cast<std::size_t>(position)];
}

db::Value BindValue(const Variant& value) {
  // This check comes before the switch, so an array of any element type is refused.
  if (value.IsArray()) throw VariantError("An array cannot be bound");
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      return db::Value();
    case VarType::kDate:
      return db::Value(db::DateTime{value.ToDate()});
    case VarType::kBoolean:
      return db::Value(value.ToBool());
    case VarType::kSingle:
    case VarType::kDouble:
    case VarType::kCurrency:
      return db::Value(value.ToDouble());
    default:
      // Remaining numeric types bind as 64-bit integers; any other type binds as its text.
      if (value.IsNumeric()) return db::Value(static_cast<long long>(value.ToInt64()));
      return db::Value(value.ToString());
  }
}

}  // namespace talvex::core
