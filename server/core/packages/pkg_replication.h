#pragma once
// TPkgReplication: the wrapper of PKG_REPLICATION, the changes since a date for another
// installation. Locking.
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgReplication : public PackageWrapper {
 public:
  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
