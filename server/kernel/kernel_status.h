#pragma once
// Status codes that the kernel's operations answer.
#include <cstdint>

namespace talvex::kernel {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kSqlError = -201;      // SQL_ERROR: a failure, caught and logged
inline constexpr int32_t kSqlEof = -202;        // SQL_EOF: nothing found, refused, not registered
inline constexpr int32_t kKernelFailure = -100;  // the kernel's own kind of failure
inline constexpr int32_t kNoSession = -101;     // the session to break is not usable
inline constexpr int32_t kVersionMismatch = -689;
inline constexpr int32_t kMajorMinorMismatch = -690;

}  // namespace talvex::kernel
