#pragma once
// TPkgValues: the wrapper of PKG_VALUES, the values and references of formalized documents
// read and written as collections. Takes no lock: one thread at a time.
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgValues : public PackageWrapper {
 public:
  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
