#include "server/core/tables/query_binders.h"

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

constexpr auto kNoType = static_cast<db::DataType>(0);

// The name the client gives the statement's substitution text (exact case).
constexpr std::string_view kSubst = "SUBST";

Variant Cell(const TAnyArray& request, int32_t col) { return request.GetValue(0, col); }
// The kind of a cell; a missing one fails as reading it does, naming row and column.
uint8_t KindAt(const TAnyArray& request, int32_t col) {
  (void)Cell(request, col);
  return request.Types(col);
}

// The variable type of a value cell; a nested table binds as nothing.
db::DataType CellType(const TAnyArray& request, int32_t col, const std::string& name) {
  const uint8_t kind = KindAt(request, col);
  const db::DataType type = AnyArrayTypeToOracleType(kind, kNoType);
  if (type == kNoType) {
    throw EAnyArrayTypeError("Parameter " + name + ": a cell of kind " + std::to_string(kind) +
                             " cannot be bound");
  }
  return type;
}

// The bound value of a value cell (not akNull): a byte as its decimal text, a date 0 as NULL.
db::Value CellBindValue(const TAnyArray& request, int32_t col) {
  const Variant v = Cell(request, col);
  switch (request.Types(col)) {
    case akInteger:
      return db::Value(v.ToInt32());
    case akByte:
      return db::Value(std::to_string(v.ToInt32()));
    case akFloat:
      return db::Value(v.ToDouble());
    case akDateTime:
      if (v.IsNull() || v.ToDate() == 0) return db::Value();
      return db::Value(db::DateTime{v.ToDate()});
    default:
      return db::Value(v.ToString());
  }
}

struct Param {
  std::string name;
  int32_t value_col;
};

// The pairs of the block at `a`: L div 2 of them, so a negative length reads none. The cells
// are read as the pairs are taken: a block running past the table fails on its first missing
// cell.
int32_t BlockLength(const TAnyArray& request, int32_t a) { return Cell(request, a).ToInt32(); }
Param PairAt(const TAnyArray& request, int32_t a, int32_t k) {
  return {VarToStr(Cell(request, a + 2 * k - 1)), a + 2 * k};
}

// The one text form of the variant layer ('.' as the decimal separator, dates as
// "dd.mm.yyyy hh:nn:ss"), NULL as the empty text.
Variant OutputCell(const db::Value& value, uint8_t& kind) {
  kind = akString;
  switch (value.kind()) {
    case db::Value::Kind::kNull:
      return Variant(std::string());
    case db::Value::Kind::kInteger: {
      const int64_t v = value.AsInteger();
      if (v >= INT32_MIN && v <= INT32_MAX) {
        kind = akInteger;
        return Variant(static_cast<int32_t>(v));
      }
      return Variant(std::to_string(v));
    }
    case db::Value::Kind::kFloat:
      return Variant(Variant(value.AsFloat()).ToString());
    case db::Value::Kind::kDate:
      return Variant(Variant::Date(value.AsDate().serial).ToString());
    case db::Value::Kind::kBoolean:
      return Variant(Variant(value.AsBoolean()).ToString());
    default:
      return Variant(value.AsString());
  }
}

}  // namespace

db::DataType AnyArrayTypeToOracleType(uint8_t kind, db::DataType fallback) {
  switch (kind) {
    case akInteger:
      return db::otInteger;
    case akByte:
      return db::otCString;
    case akFloat:
      return db::otFloat;
    case akString:
    case akNull:
      return db::otString;
    case akDateTime:
      return db::otDate;
    default:
      return fallback;
  }
}

int32_t BindQueryParams(const TAnyArray& request, db::Query& query, int32_t a) {
  if (a == -1 || a + 1 >= request.TypesCount()) return -1;
  const int32_t length = BlockLength(request, a);
  for (int32_t k = 1; k <= length / 2; ++k) {
    const Param p = PairAt(request, a, k);
    query.DeclareVariable(p.name, CellType(request, p.value_col, p.name));
    if (request.Types(p.value_col) == akNull) continue;
    // The query binder has no substitution: SUBST is an ordinary variable, always 1.
    query.SetVariable(p.name, p.name == kSubst ? db::Value(1) : CellBindValue(request, p.value_col));
  }
  return a + length - 1;
}

int32_t BindDataSetParams(const TAnyArray& request, db::Query& data_set, int32_t a) {
  if (a >= request.TypesCount()) return -1;
  const int32_t length = BlockLength(request, a);
  data_set.DeleteVariables();
  std::vector<Param> params;
  for (int32_t k = 1; k <= length / 2; ++k) {
    const Param& p = params.emplace_back(PairAt(request, a, k));
    if (p.name == kSubst) {
      data_set.DeclareSubstitution(p.name);
    } else {
      data_set.DeclareVariable(p.name, CellType(request, p.value_col, p.name));
    }
  }
  for (const Param& p : params) {
    if (request.Types(p.value_col) != akNull) data_set.SetVariable(p.name, CellBindValue(request, p.value_col));
  }
  return a + length;
}

int32_t DeclareQueryParams(const TAnyArray& request, db::Query& query, int32_t a) {
  if (a == -1 || a + 1 >= request.TypesCount()) return -1;
  const int32_t count = Cell(request, a).ToInt32();
  for (int32_t i = 1; i <= count; ++i) {
    const std::string name = VarToStr(Cell(request, a + i));
    query.DeclareVariable(name, CellType(request, a + i, name));
  }
  return a + count - 1;
}

void ReadQueryParams(const TAnyArray& request, const db::Query& query, int32_t a, Variant& out) {
  if (a == -1 || a + 1 >= request.TypesCount()) return;
  const int32_t length = BlockLength(request, a);
  std::vector<uint8_t> kinds;
  std::vector<Variant> values;
  for (int32_t k = 1; k <= length / 2; ++k) {
    values.push_back(OutputCell(query.GetVariable(PairAt(request, a, k).name), kinds.emplace_back()));
  }
  TAnyArray table = TAnyArray::CreateTyped(kinds, NullAware::kOn);
  table.SetCount(1);
  for (int32_t col = 0; col < table.TypesCount(); ++col) table.SetValue(0, col, values[static_cast<size_t>(col)]);
  out = table.SaveToVariant(true);
}

}  // namespace talvex::core
