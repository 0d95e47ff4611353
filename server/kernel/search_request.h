#pragma once
// What the kernel's searches take from a call, gathered for the steps that build and run the
// statement, and the numbers their calls share.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::kernel {

inline constexpr int32_t kCloseRequest = -2;     // fetchcount: close the slot
inline constexpr int32_t kReadAllRequest = -1;   // fetchcount: read every row
inline constexpr int32_t kReadAllRows = 1000000000;
inline constexpr int32_t kSlotOverflow = -1000;  // a slot number past the pool's slots

// The document search's request.
struct SearchRequest {
  const std::string& xml_typefilter;
  const std::string& xml_userfilter;
  const std::string& doc_like;
  core::TAnyArray orderby;
  core::TAnyArray ids;
  int32_t fetchcount;
  int32_t startpos;
  int32_t kind_id;
  int32_t nocount;
  int32_t browser_mask;
  int32_t parent_id;
};

// The value search's request: the result columns' kinds and the field names that feed them.
struct ValueRequest {
  const std::string& xml_typefilter;
  const std::string& xml_userfilter;
  const std::string& doc_like;
  core::TAnyArray orderby;
  std::vector<uint8_t> kinds;
  std::vector<std::string> names;
  int32_t fetchcount;
};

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

}  // namespace talvex::kernel
