#pragma once
// TPkgXmlRepl: the wrapper of PKG_XML_REPL, which writes documents and document kinds as XML
// into the text collections of the caller's parameter object. Locking.
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgXmlRepl : public PackageWrapper {
 public:
  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
