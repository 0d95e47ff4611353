#pragma once
// Lists as the suites compare them: a packed table's rows and cells as texts, and the id
// tables clients send.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace talvex::kernel::testing {

// A list's rows, each as its cells' texts joined by "|".
std::vector<std::string> ListRows(const Variant& list);
// One column of a list's rows.
std::vector<std::string> ListColumn(const Variant& list, int32_t column);
// A table of one integer column holding `values`, compressed, as clients send id lists.
Variant IdTable(const std::vector<int32_t>& values);

}  // namespace talvex::kernel::testing
