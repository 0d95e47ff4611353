#pragma once
// TPkgReplication: the wrapper of PKG_REPLICATION, the changes since a date for another
// installation. Locking.
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgReplication : public PackageWrapper {
 public:
  // The changes since dat: the vocabularies' and the properties' XML (fresh CLOBs, as the
  // function leaves them: NULL stays NULL) and a new "T_NUMBER_LIST" of deleted ids.
  double GetLastData(db::DateTime dat, db::Value& voc, db::Value& prop,
                     db::ObjectValue& del_list);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
