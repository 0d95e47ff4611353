#pragma once
// The resource and unit lookups that the kernel and the resources object both offer, with one
// statement each: a resource property's id by system name, the unit tree, the resource tree
// and a resource's display path. Each runs on the session it is given and answers its status
// and, on a failure, the line for the caller's protocol; the caller adds its own registration
// check and writes the line its own way (the kernel with its SID, the resources object with
// -1). None commits or rolls back.
#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

namespace talvex::db {
class Session;
}
namespace talvex::core {
class TPkgHierarchy;
}

namespace talvex::resource_lookups {

struct Answer {
  int32_t status = 0;
  std::string failure;  // the protocol line of a failure; empty when none is written
};

// The id of the property of the document kind 'RESOURCE$' whose system name is `descr`:
// resource_id := it and 0; -1 and resource_id -1 when there is none; -1102 after a failure
// ("1102. SQL Не могу добавить единицу измерения : " + the error). A null session fails.
Answer GetResourceIDByDescr(db::Session* session, const std::string& descr,
                            int32_t& resource_id);

// The unit tree (units above 0) walked depth-first from the top, levels 1 to `level`, as a
// compressed table [MU_ID, MU_NAME, PATTERN, PARENT, MU_DESCR]: 0; -1 after a failure (the
// error alone), `list` unchanged.
Answer GetSortedMUList(db::Session* session, int32_t level, Variant& list);

// The resource tree walked depth-first from the resource of system name `start_parent` (the
// root when empty), the root itself left out, as a compressed table [rs_id, rs_parent, name,
// enterprise_group, descr]: the number of rows; -1105 after a failure ("1105. SQL Не могу
// получить список ресурсов : " + the error), `list` unchanged. The name is bound, never
// written into the statement.
Answer GetResourceList(db::Session* session, const std::string& start_parent, Variant& list);

// PKG_HIERARCHY.GET_RESOURCE_NAME of `descr` from `tdescr` with the delimiter "/" and the mask:
// display := it and 0; -1 after a failure, which writes no line. A null wrapper fails.
Answer GetResTreeMaskedDisplayValue(core::TPkgHierarchy* hierarchy, const std::string& descr,
                                    const std::string& tdescr, int32_t binary_mask,
                                    std::string& display);

}  // namespace talvex::resource_lookups
