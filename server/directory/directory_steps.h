#pragma once
// What the operations of the user manager and the vocabulary manager share: their statuses, a
// list read or -202, and the rollback of a failed write.
#include <cstdint>
#include <vector>

#include "platform/variant/variant.h"

namespace talvex::db {
class Query;
class Session;
}  // namespace talvex::db

namespace talvex::directory {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = -201;    // a failure, caught and logged
inline constexpr int32_t kNotFound = -202;  // no row, or the client is not registered

// Runs the query; its rows, when it returns any, go into `list` as a compressed table of
// `kinds` (NULL as 0 or the empty text) and the answer is 0; no row leaves `list` alone and
// answers -202. Throws what the database or the table throws.
int32_t ListOrNotFound(db::Query& query, const std::vector<uint8_t>& kinds, Variant& list);

// Rolls the session back. A failure of the rollback itself (the connection gone with the
// work) is swallowed: the failure that led here is the one to tell.
void RollBack(db::Session& session) noexcept;

}  // namespace talvex::directory
