#pragma once
// One value of a row given as a list (TAnyArray::AddRow, PackArgsToVariant): the value and the
// tag it was given with. The tag matters beyond the value: it decides a one-row table's column
// kind (a currency makes a float column, a variant an integer column).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

namespace talvex::core {

class AnyArrayArg {
 public:
  enum class Tag : uint8_t {
    kInteger,   // 32-bit integer
    kBoolean,
    kChar,      // one 8-bit character of code page 1251
    kExtended,  // a float
    kText,
    kObject,    // an object reference; only nil crosses here
    kCurrency,
    kVariant,   // a variant as it stands (arrays are spread by the one-row builder)
    kInt64,     // travels as its decimal text
  };

  // Implicit on purpose: rows are written as braced lists, {id, name, 2.5}.
  AnyArrayArg(int32_t v) : tag_(Tag::kInteger), value_(v) {}
  AnyArrayArg(bool v) : tag_(Tag::kBoolean), value_(v) {}
  AnyArrayArg(char v);
  AnyArrayArg(double v) : tag_(Tag::kExtended), value_(v) {}
  AnyArrayArg(const char* v) : tag_(Tag::kText), value_(v) {}
  AnyArrayArg(std::string v) : tag_(Tag::kText), value_(std::move(v)) {}
  AnyArrayArg(int64_t v) : tag_(Tag::kInt64), value_(std::to_string(v)) {}
  AnyArrayArg(std::nullptr_t) : tag_(Tag::kObject), value_(Variant::Null()) {}
  AnyArrayArg(Variant v) : tag_(Tag::kVariant), value_(std::move(v)) {}
  static AnyArrayArg Currency(int64_t ten_thousandths);

  Tag tag() const { return tag_; }
  // The variant that AddRow stores: an object gives Null.
  const Variant& value() const { return value_; }

 private:
  AnyArrayArg(Tag tag, Variant value) : tag_(tag), value_(std::move(value)) {}

  Tag tag_;
  Variant value_;
};

}  // namespace talvex::core
