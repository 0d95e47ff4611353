#pragma once
// TPkgHierarchy: the wrapper of PKG_HIERARCHY, display names of resources and vocabulary
// entries along their trees. Locking.
#include <string>
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgHierarchy : public PackageWrapper {
 public:
  std::string GetResourceName(const std::string& descr, const std::string& tdescr,
                              const std::string& delimeter, double show_kind);
  std::string GetVocabsName(double code, double tcode, const std::string& vocab_name,
                            const std::string& delimeter, double show_kind);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
