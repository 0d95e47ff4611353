#include "platform/db/held_cursor.h"

#include <atomic>

namespace talvex::db::internal {
namespace {
std::atomic<unsigned long> next_cursor{0};
}

// Unique in the process, so the name stays valid when the query moves to another session, and
// a query's statements keep one text (and are prepared) from one run to the next.
HeldCursor::HeldCursor() : name("talvex_cursor_" + std::to_string(++next_cursor)) {}

}  // namespace talvex::db::internal
