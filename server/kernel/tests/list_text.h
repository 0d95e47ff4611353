#pragma once
// Lists as the suites compare them: a packed table's cells as texts (whole rows: TableRows of
// kernel_server.h), and the id tables clients send.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace talvex::kernel::testing {

// One column of a list's rows.
std::vector<std::string> ListColumn(const Variant& list, int32_t column);
// A table of one integer column holding `values`, compressed, as clients send id lists.
Variant IdTable(const std::vector<int32_t>& values);

}  // namespace talvex::kernel::testing
