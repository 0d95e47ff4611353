#pragma once
// TPkgXml: the wrapper of PKG_XML, which turns XML search filters into SQL statements and
// counts their hits. Takes no lock: one thread at a time.
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgXml : public PackageWrapper {
 public:
  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
