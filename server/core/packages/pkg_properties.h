#pragma once
// TPkgProperties: the wrapper of PKG_PROPERTIES, which saves document-kind settings given as
// collections and rebuilds a kind's property tree. Takes no lock: one thread at a time.
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgProperties : public PackageWrapper {
 public:
  int RebuildTree(double dockind_id);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
