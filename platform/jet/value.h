#pragma once
// A value handed to the filler for one field: what a query's result column holds. Dates are
// days since 30 December 1899 (the fraction the time of day), as Jet and TDateTime keep them.
#include <cstdint>
#include <string>
#include <variant>

namespace talvex::jet {

struct Date {
  double days = 0;
};
struct Bytes {
  std::string data;
};

// monostate is NULL; std::string is UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string, Date, Bytes>;

inline bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace talvex::jet
