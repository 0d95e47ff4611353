#pragma once
// What the search operations of both objects take from a call: the special page sizes, the
// packed tables the client sends, and the rows per fetch of a pooled cursor.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::search {

inline constexpr int32_t kCloseRequest = -2;     // fetchcount: close the slot
inline constexpr int32_t kReadAllRequest = -1;   // fetchcount: read every row
inline constexpr int32_t kReadAllRows = 1000000000;
inline constexpr int32_t kSlotOverflow = -1000;  // a slot number past the pool's slots

// A packed table the client sent (compressed image); Empty or Null stands for a table without
// rows. Throws for an image that is not a sound table.
core::TAnyArray ReadTable(const Variant& image);
// Column 0 of every row of a packed table, as integers (kinds) or texts (names).
std::vector<uint8_t> ReadKinds(const Variant& image);
std::vector<std::string> ReadNames(const Variant& image);
// Whether a package's message is blank (no error).
bool Blank(const std::string& text);
// Rows per fetch of a search cursor: a page's count + 1 rows in one fetch, bounded for the
// read-all requests.
int PageRows(int32_t fetchcount);

}  // namespace talvex::search
