#pragma once
// TPkgProperties: the wrapper of PKG_PROPERTIES, which saves document-kind settings given as
// collections and rebuilds a kind's property tree. Takes no lock: one thread at a time.
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgProperties : public PackageWrapper {
 public:
  // A T_DOCKINDNAME_LIST; emsg: the package's message.
  int ChangeKindnames(db::ObjectValue& kindnames, std::string& emsg);
  // A T_PROPEVENT_DOC_LIST; emsg: the package's message.
  int ChangeProperties(db::ObjectValue& propevent, std::string& emsg);
  int RebuildTree(double dockind_id);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
