#pragma once
// TResourcesPkg: the wrapper of RESOURCES_PKG, resource names and the property list of a
// resource. Takes no lock: one thread at a time.
#include <string>
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TResourcesPkg : public PackageWrapper {
 public:
  // Applies a changed resource name; errm: the procedure's message (empty when none).
  void ChangeNameParams(const std::string& rs_descr, std::string& errm);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
