#pragma once
// What the kernel's searches take from a call, gathered for the steps that build and run the
// statement.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"
#include "server/search/search_call.h"

namespace talvex::kernel {

using search::kCloseRequest;
using search::kReadAllRequest;
using search::kReadAllRows;
using search::kSlotOverflow;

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

using search::Blank;
using search::PageRows;
using search::ReadKinds;
using search::ReadNames;
using search::ReadTable;

}  // namespace talvex::kernel
