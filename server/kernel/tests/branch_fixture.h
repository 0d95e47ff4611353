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

namespace talvex::kernel::testing {

inline constexpr char kIvanovPassword[] = "Иванов-1";
inline constexpr int32_t kAdminId = 1002;
inline constexpr int32_t kIvanovId = 2011;
inline constexpr int32_t kSidorovId = 2012;
inline constexpr int32_t kPyotrId = 2021;

void AddBranchContacts();

}  // namespace talvex::kernel::testing
