#pragma once
// TTypesCriteries: the wrapper of TYPES_CRITERIES, the report criteria kept in the session's
// package state. Takes no lock: one thread at a time.
#include <vector>

#include "platform/db/object_value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TTypesCriteries : public PackageWrapper {
 public:
  // A new "T_REFRESH_DOC_LIST" (elements: document_id, docprop_id).
  db::ObjectValue GetRefreshList();

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
