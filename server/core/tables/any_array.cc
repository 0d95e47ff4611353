/*
 * Implements TAnyArray's column typing, row storage and cell access. SetTypes fixes the column
 * kinds and the row's image size. Each row is a heap array of variant cells that NewRow builds
 * with the alternative matching each column. SetCount and AddRow grow or shrink the row list, and
 * SetValue and GetValue convert between Variant and a cell's stored form. Every cell access first
 * goes through CheckCell. Assign copies another table by writing its image and loading it back.
 */
#include "server/core/tables/any_array.h"

#include <algorithm>

#include "platform/text/cp1251.h"
#include "platform/text/format.h"

namespace talvex::core {
namespace {

// Cell sizes in a row of the image, by kind.
constexpr int32_t kCellSize[] = {4, 1, 10, 8, 8, 4, 8};

[[noreturn]] void FailUntyped() {
  throw EAnyArrayValuesError("You must initialize AnyArray types");
}

}  // namespace

TAnyArray::TAnyArray(NullAware null_aware) : null_aware_(null_aware) {}
TAnyArray::TAnyArray(TAnyArray&&) noexcept = default;
TAnyArray& TAnyArray::operator=(TAnyArray&&) noexcept = default;
TAnyArray::~TAnyArray() = default;

TAnyArray TAnyArray::CreateTyped(const std::vector<uint8_t>& kinds, NullAware null_aware) {
  TAnyArray table(null_aware);
  table.SetTypes(kinds);
  return table;
}

TAnyArray TAnyArray::CreateFromVariant(const Variant& image, bool compressed, NullAware null_aware,
                                       size_t max_image_bytes) {
  TAnyArray table(null_aware);
  table.LoadFromVariant(image, compressed, max_image_bytes);
  return table;
}

bool TAnyArray::IsValidKind(uint8_t kind) const {
  // Kinds 0 through akNested are always valid. akNull is valid only for a null-aware table, and
  // any byte above it is never valid.
  return kind <= akNested || (kind == akNull && null_aware_ == NullAware::kOn);
}

void TAnyArray::SetTypes(const std::vector<uint8_t>& kinds) {
  // Clearing first makes an empty or invalid list leave the table untyped rather than keeping the
  // old columns.
  Clear();
  if (kinds.empty()) {
    throw EAnyArrayTypesError("For initialize AnyArray you must declare >0 types descriptors");
  }
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (!IsValidKind(kinds[i])) {
      // row_size_ has already summed the earlier columns, so Clear resets it before throwing.
      Clear();
      throw EAnyArrayTypeError(text::Format(
          null_aware_ == NullAware::kOn ? "Invalid %d type" : "Invalid %d element type",
          {i + 1}));
    }
    // Example: kinds {akInteger, akString, akFloat} give 4 + 8 + 10 = 22 bytes per row.
    row_size_ += kCellSize[kinds[i]];
  }
  types_ = kinds;
}

void TAnyArray::Clear() {
  // Swapping with an empty vector releases the reserved slots too, which clear() alone would keep.
  std::vector<Row>().swap(rows_);  // the slots go too
  // Returns all of held_'s charge, which covers what rows loaded from an image had taken.
  held_.Release(held_.bytes());
  types_.clear();
  row_size_ = 0;
  capacity_ = 0;
}

uint8_t TAnyArray::Types(int32_t col) const {
  if (col < 0 || col >= TypesCount()) {
    throw EAnyArrayValueError(text::Format("AnyArray column index %d is out of bounds", {col}));
  }
  return types_[col];
}

void TAnyArray::RequireTyped() const {
  if (types_.empty()) FailUntyped();
}

// The typed check comes first, then the column, then the row. Both out-of-bounds messages quote
// the full [row; col] pair.
void TAnyArray::CheckCell(int32_t row, int32_t col) const {
  RequireTyped();
  if (col < 0 || col >= TypesCount()) {
    throw EAnyArrayValueError(
        text::Format("AnyArray column index [%d; %d] is out of bounds", {row, col}));
  }
  if (row < 0 || row >= Count()) {
    throw EAnyArrayValueError(
        text::Format("AnyArray row index [%d; %d] is out of bounds", {row, col}));
  }
}

TAnyArray::Row TAnyArray::NewRow() const {
  // Each cell gets the alternative of its column's kind, because GetValue reads cells with
  // std::get by kind and that would throw on any other alternative.
  Row row(new Cell[types_.size()]);
  for (size_t c = 0; c < types_.size(); ++c) {
    switch (types_[c]) {
      case akInteger: break;  // the default alternative: int32 0
      case akByte: row[c].emplace<akByte>(uint8_t{0}); break;
      case akFloat: row[c].emplace<akFloat>(Extended80{}); break;
      case akString: row[c].emplace<akString>(); break;
      case akDateTime: row[c].emplace<akDateTime>(0.0); break;
      case akNested: row[c].emplace<akNested>(); break;
      case akNull: row[c].emplace<akNull>(); break;
    }
  }
  return row;
}

void TAnyArray::Reserve(int32_t count) {
  capacity_ = count;
  rows_.reserve(static_cast<size_t>(count));
}

int32_t TAnyArray::SetCount(int32_t n) {
  RequireTyped();
  if (n < 0) throw EAnyArrayValuesError("AnyArray values count must be >= 0");
  // Capacity grows to the next multiple of kCapacityStep strictly above n. For example, n = 5000
  // gives (5000 / 4096 + 1) * 4096 = 8192, and n = 4096 also gives 8192. The arithmetic is done in
  // 64 bits and clamped to INT32_MAX so it cannot overflow.
  if (n > capacity_) {
    int64_t slots = (int64_t{n} / kCapacityStep + 1) * kCapacityStep;
    Reserve(static_cast<int32_t>(std::min<int64_t>(slots, INT32_MAX)));
  }
  // Shrinking destroys the dropped rows, along with their texts and nested tables, but leaves
  // capacity_ as it was.
  if (n < Count()) {
    rows_.resize(n);
  } else {
    while (Count() < n) rows_.push_back(NewRow());
  }
  return n;
}

int32_t TAnyArray::AddRow(const std::vector<AnyArrayArg>& values) {
  RequireTyped();
  if (values.size() != types_.size()) {
    throw EAnyArrayValuesError("The count of given Values must be equivalent to count of Types");
  }
  int32_t row = Count();
  SetCount(row + 1);
  for (size_t c = 0; c < values.size(); ++c) {
    SetValue(row, static_cast<int32_t>(c), values[c].value());
  }
  return row;
}

void TAnyArray::SetValue(int32_t row, int32_t col, const Variant& value) {
  CheckCell(row, col);
  Cell& cell = rows_[row][col];
  switch (types_[col]) {
    case akInteger:
      cell.emplace<akInteger>(value.ToInt32());
      break;
    case akByte: {
      // True is -1 as a number, which no byte holds: store it as 1.
      bool boolean = !value.IsArray() && value.type() == VarType::kBoolean;
      int64_t v = boolean ? (value.ToBool() ? 1 : 0) : value.ToInt64();
      // The range test runs on the 64-bit value, so a number such as 256 or -1 is refused before
      // it is narrowed to a byte.
      if (v < 0 || v > 255) {
        throw EAnyArrayValueError(
            text::Format("The numeric %d value range is out of bounds", {col}));
      }
      cell.emplace<akByte>(static_cast<uint8_t>(v));
      break;
    }
    case akFloat:
      // The double is kept in its encoded 10-byte form, matching the image.
      cell.emplace<akFloat>(EncodeExtended(value.ToDouble()));
      break;
    case akString:
      // Text is converted from UTF-8 to code page 1251 on the way in, and back in GetValue.
      cell.emplace<akString>(text::Utf8ToCp1251(value.ToString()));
      break;
    case akDateTime:
      cell.emplace<akDateTime>(value.ToDate());
      break;
    case akNested:
      // Any nonzero value is refused; 0 leaves the nested table as it is.
      if (value.ToInt32() != 0) throw EAnyArrayValueError("Unable reassign nested AnyArray");
      break;
    case akNull:
      break;
  }
}

Variant TAnyArray::GetValue(int32_t row, int32_t col) const {
  CheckCell(row, col);
  const Cell& cell = rows_[row][col];
  switch (types_[col]) {
    case akInteger: return Variant(std::get<akInteger>(cell));
    case akByte: return Variant(int32_t{std::get<akByte>(cell)});
    case akFloat: return Variant(DecodeExtended(std::get<akFloat>(cell).data()));
    case akString: return Variant(text::Cp1251ToUtf8(std::get<akString>(cell)));
    case akDateTime: {
      double serial = std::get<akDateTime>(cell);
      // Only a null-aware table turns a zero date into Null; otherwise 0 comes back as a date
      // value.
      if (serial == 0 && null_aware_ == NullAware::kOn) return Variant::Null();
      return Variant::Date(serial);
    }
    default: return Variant();  // akNested, akNull
  }
}

TAnyArray& TAnyArray::GetNested(int32_t row, int32_t col) {
  CheckCell(row, col);
  if (types_[col] != akNested) {
    throw EAnyArrayValueError(
        text::Format("The specified value [%d; %d] is not a nested AnyArray", {row, col}));
  }
  auto& nested = std::get<akNested>(rows_[row][col]);
  // The nested table is made on first access and inherits this table's null awareness.
  if (!nested) nested = std::make_unique<TAnyArray>(null_aware_);
  return *nested;
}

void TAnyArray::Assign(const TAnyArray& other) {
  // Through the image, as the wire would copy it; uncompressed gives the same table faster.
  std::vector<uint8_t> image = other.SaveToBuffer(false);
  // No cell or byte budget is set: the source is an existing table, not client input.
  LoadImage(image, false, INT64_MAX, SIZE_MAX);
}

}  // namespace talvex::core
