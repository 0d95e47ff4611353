#include "server/core/packages/pkg_properties.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"PKG_PROPERTIES", false};

const PackageRoutine kChangeKindnames =
    kPackage.Function("CHANGE_KINDNAMES", kFloat,
                      {CallerObject("KINDNAMES$", "T_DOCKINDNAME_LIST"), Out("EMSG", kString)});
const PackageRoutine kChangeProperties =
    kPackage.Function("CHANGE_PROPERTIES", kFloat,
                      {CallerObject("PROPEVENT$", "T_PROPEVENT_DOC_LIST"), Out("EMSG", kString)});
const PackageRoutine kRebuildTree =
    kPackage.Function("REBUILD_TREE", kFloat, {In("DOCKIND_ID$", kFloat)});

}  // namespace

int TPkgProperties::RebuildTree(double dockind_id) {
  return static_cast<int>(Call(kRebuildTree, {dockind_id}).result.AsInteger());
}

std::vector<const PackageRoutine*> TPkgProperties::Routines() {
  return {&kChangeKindnames, &kChangeProperties, &kRebuildTree};
}

}  // namespace talvex::core
