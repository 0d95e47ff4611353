/*
 * Builds a single-row NullAware table from a list of loose arguments and saves it as a variant.
 * ArgsColumnKinds and PackArgsToVariant walk the arguments in the same order and must agree column
 * for column. A variant holding an array becomes an akInteger count column followed by one column
 * per element. A variant not holding an array gets one akInteger column, and any other argument
 * gets one column of the kind its tag maps to. PackProviderErrorReply sends a fixed seven-value
 * list through that path.
 */
#include "server/core/tables/one_row_table.h"

#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

constexpr int32_t kSqlError = -201;  // the status of a failed remote call

bool IsSpreadArray(const AnyArrayArg& arg) {
  return arg.tag() == AnyArrayArg::Tag::kVariant && arg.value().IsArray();
}

// An array variant that is not a variant array is read as bytes, each becoming its own byte
// variant element.
std::vector<Variant> ArrayElements(const Variant& array) {
  if (array.IsVariantArray()) return array.Elements();
  std::vector<Variant> elements;
  for (uint8_t b : array.Bytes()) elements.push_back(Variant::Byte(b));
  return elements;
}

}  // namespace

uint8_t VarRecKindToColumnKind(AnyArrayArg::Tag tag) {
  switch (tag) {
    case AnyArrayArg::Tag::kInteger: return akInteger;
    case AnyArrayArg::Tag::kBoolean:
    case AnyArrayArg::Tag::kChar: return akByte;
    case AnyArrayArg::Tag::kExtended:
    case AnyArrayArg::Tag::kCurrency: return akFloat;
    case AnyArrayArg::Tag::kObject: return akNested;
    default: return akString;  // texts, and what only travels as text (64-bit integers)
  }
}

uint8_t VarTypeToColumnKind(uint16_t vtype) {
  switch (static_cast<VarType>(vtype)) {
    case VarType::kEmpty: return akNested;
    case VarType::kNull: return akNull;
    case VarType::kSmallint:
    case VarType::kInteger:
    case VarType::kSingle: return akInteger;
    case VarType::kDouble:
    case VarType::kCurrency: return akFloat;
    case VarType::kDate: return akDateTime;
    case VarType::kBoolean:
    case VarType::kByte: return akByte;
    default: return akString;
  }
}

Variant VarRecToVariant(const AnyArrayArg& arg) {
  return arg.tag() == AnyArrayArg::Tag::kObject ? Variant(0) : arg.value();
}

std::vector<uint8_t> ArgsColumnKinds(const std::vector<AnyArrayArg>& args) {
  std::vector<uint8_t> kinds;
  for (const AnyArrayArg& arg : args) {
    if (IsSpreadArray(arg)) {
      // The count column comes before the element columns, in the same order PackArgsToVariant
      // writes them.
      kinds.push_back(akInteger);
      for (const Variant& e : ArrayElements(arg.value())) kinds.push_back(VarTypeToColumnKind(e.VType()));
    } else if (arg.tag() == AnyArrayArg::Tag::kVariant) {
      kinds.push_back(akInteger);
    } else {
      kinds.push_back(VarRecKindToColumnKind(arg.tag()));
    }
  }
  return kinds;
}

Variant PackArgsToVariant(const std::vector<AnyArrayArg>& args, bool compress) {
  TAnyArray table = TAnyArray::CreateTyped(ArgsColumnKinds(args), NullAware::kOn);
  table.SetCount(1);
  int32_t col = 0;
  for (const AnyArrayArg& arg : args) {
    if (IsSpreadArray(arg)) {
      std::vector<Variant> elements = ArrayElements(arg.value());
      // Example: a three-element array fills four cells, the count 3 and then each element, so col
      // advances by four.
      table.SetValue(0, col++, static_cast<int32_t>(elements.size()));
      for (const Variant& e : elements) table.SetValue(0, col++, e);
    } else {
      table.SetValue(0, col++, VarRecToVariant(arg));
    }
  }
  return table.SaveToVariant(compress);
}

Variant PackProviderErrorReply(const std::string& operation, const std::string& request_cell2,
                               const std::string& request_cell3, const std::string& message,
                               const std::string& sql) {
  // Seven values, so the leading 6 is the index of the last cell, and kSqlError lands in column 4.
  return PackArgsToVariant(
      {int32_t{6}, operation, request_cell2, request_cell3, kSqlError, message, sql}, false);
}

}  // namespace talvex::core
