#pragma once
// TResourcesPkg: the wrapper of RESOURCES_PKG, resource names and the property list of a
// resource. Takes no lock: one thread at a time.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TResourcesPkg : public PackageWrapper {
 public:
  // Applies a changed resource name; errm: the procedure's message (empty when none).
  void ChangeNameParams(const std::string& rs_descr, std::string& errm);
  // The property list of a resource, by id or (RS_ID$ NULL) by system name.
  std::unique_ptr<db::Query> DocfResources(const db::Value& rs_id, const std::string& rs_descr);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
