#pragma once
// Requests of the generic SQL provider as a client builds them, and its answers read back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::provider::testing {

// One cell of the request row: its kind and value (none for akNull).
struct Cell {
  uint8_t kind;
  Variant value;
};
Cell Int(int32_t value);
Cell Text(std::string value);
Cell Float(double value);
Cell Date(double tdatetime);
Cell Null();

// The free texts every request carries, returned in the error record.
inline constexpr char kFree2[] = "форма 2";
inline constexpr char kFree3[] = "form 3";

// The uncompressed image of one row: c0 = 4, the word, the two free texts, the statement,
// then `block`; with a `first` statement (the first statement of "UPDATES") c0 = 5 and it
// stands in cell 5.
Variant Request(const std::string& word, const std::string& sql,
                const std::vector<Cell>& block = {}, const std::string& first = "");

// A table image read back (NullAware).
core::TAnyArray Table(const Variant& image, bool compressed);

}  // namespace talvex::provider::testing
