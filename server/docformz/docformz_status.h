#pragma once
// Status codes that the document forms object's operations answer.
#include <cstdint>

namespace talvex::docformz {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kSqlError = -201;        // SQL_ERROR: a failure, caught and logged
inline constexpr int32_t kSqlEof = -202;          // SQL_EOF: nothing found, not registered
inline constexpr int32_t kSessionFailure = -100;  // a numbered session not taken or found

}  // namespace talvex::docformz
