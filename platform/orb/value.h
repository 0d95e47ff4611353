#pragma once
// The wire types of the remote interfaces and the C++ values they travel as.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/variant/variant.h"

namespace talvex::orb {

// A parameter's type as the interfaces declare it; the comment gives the CORBA type on the wire
// and the C++ type of the implementation's parameter.
enum class WireType : uint8_t {
  kLong,        // long; int32_t
  kHresult,     // long; int32_t
  kWideString,  // wstring; std::string (UTF-8)
  kVariant,     // any; Variant (encoding in README.md)
  kChar,        // char; char
  kOctet,       // octet; uint8_t
  kSingle,      // float; float
  kDouble,      // double; double
  kDate,        // double (a TDateTime serial); double
};

// One argument or result of a call. The alternatives are the C++ types above, in this order.
using Value = std::variant<int32_t, char, uint8_t, float, double, std::string, Variant>;

// Index in Value of the C++ type that carries a wire type.
constexpr std::size_t ValueIndex(WireType type) {
  switch (type) {
    case WireType::kLong:
    case WireType::kHresult:
      return 0;
    case WireType::kChar:
      return 1;
    case WireType::kOctet:
      return 2;
    case WireType::kSingle:
      return 3;
    case WireType::kDouble:
    case WireType::kDate:
      return 4;
    case WireType::kWideString:
      return 5;
    case WireType::kVariant:
      return 6;
  }
  return 0;
}

// 0 for numbers and characters, empty for texts and variants: what an out value holds when
// the implementation leaves it unset.
Value InitialValue(WireType type);

}  // namespace talvex::orb
