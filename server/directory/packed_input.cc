/*
 * Reads a client's packed list through a TAnyArray that CreateFromVariant builds with null
 * awareness on, and turns each cell into a bind value, where an Empty or Null cell gives a default
 * db::Value.
 */
#include "server/directory/packed_input.h"

namespace talvex::directory {
namespace {

bool IsNone(const Variant& v) { return v.IsEmpty() || v.IsNull(); }

}  // namespace

PackedInput::PackedInput(const Variant& list)
    : table_(core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn)) {}

db::Value PackedInput::Text(int32_t row, int32_t col) const {
  const Variant cell = Cell(row, col);
  // Empty and Null share one test, so either binds the default value.
  return IsNone(cell) ? db::Value() : db::Value(VarToStr(cell));
}

db::Value PackedInput::Integer(int32_t row, int32_t col) const {
  const Variant cell = Cell(row, col);
  return IsNone(cell) ? db::Value() : db::Value(cell.ToInt32());
}

db::Value PackedInput::Date(int32_t row, int32_t col) const {
  const Variant cell = Cell(row, col);
  return IsNone(cell) ? db::Value() : db::Value(db::DateTime{cell.ToDate()});
}

}  // namespace talvex::directory
