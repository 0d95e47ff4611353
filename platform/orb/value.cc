/*
 * Gives each wire type the zero or empty Value that an out value holds when the implementation
 * leaves it unset.
 */
#include "platform/orb/value.h"

namespace talvex::orb {

Value InitialValue(WireType type) {
  switch (type) {
    case WireType::kLong:
    case WireType::kHresult:
      return int32_t{0};
    case WireType::kChar:
      return char{0};
    case WireType::kOctet:
      return uint8_t{0};
    case WireType::kSingle:
      return 0.0f;
    case WireType::kDouble:
    case WireType::kDate:
      return 0.0;
    case WireType::kWideString:
      return std::string();
    case WireType::kVariant:
      return Variant();
  }
  // Reached only for a type value outside the enumerators.
  return int32_t{0};
}

}  // namespace talvex::orb
