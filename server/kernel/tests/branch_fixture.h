#pragma once
// Contacts in two departments of one organisation, for the suites of the administration views:
//
//   2000 Холдинг (department, top)
//     2001 Отдел А (department): 2011 ivanov (password kIvanovPassword), 2012 sidorov
//     2002 Отдел Б (department): 2021 pyotr
//
// The seed's administrator stays in 1001, a node without notes. Safe to call from several
// suites of one test program: rows already there are kept.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace talvex::kernel::testing {

inline constexpr char kIvanovPassword[] = "Иванов-1";
inline constexpr int32_t kAdminId = 1002;
inline constexpr int32_t kIvanovId = 2011;
inline constexpr int32_t kSidorovId = 2012;
inline constexpr int32_t kPyotrId = 2021;

void AddBranchContacts();

// A list's rows, each as its cells' texts joined by "|".
std::vector<std::string> ListRows(const Variant& list);
// One column of a list's rows.
std::vector<std::string> ListColumn(const Variant& list, int32_t column);
// A table of one integer column holding `values`, compressed, as clients send id lists.
Variant IdTable(const std::vector<int32_t>& values);

}  // namespace talvex::kernel::testing
