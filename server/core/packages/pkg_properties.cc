/*
 * Declares three PKG_PROPERTIES functions and wraps each. The caller's collection objects go in as
 * object arguments, and the float result is narrowed to int.
 */
#include "server/core/packages/pkg_properties.h"

namespace talvex::core {

namespace {

using db::otFloat;
using db::otString;

const PackageDecl kPackage{"PKG_PROPERTIES", false};

const PackageRoutine kChangeKindnames =
    kPackage.Function("CHANGE_KINDNAMES", otFloat,
                      {CallerObject("KINDNAMES$", "T_DOCKINDNAME_LIST"), Out("EMSG", otString)});
const PackageRoutine kChangeProperties =
    kPackage.Function("CHANGE_PROPERTIES", otFloat,
                      {CallerObject("PROPEVENT$", "T_PROPEVENT_DOC_LIST"), Out("EMSG", otString)});
// REBUILD_TREE has no OUT parameter, so its wrapper reads only the result.
const PackageRoutine kRebuildTree =
    kPackage.Function("REBUILD_TREE", otFloat, {In("DOCKIND_ID$", otFloat)});

}  // namespace

int TPkgProperties::ChangeKindnames(db::ObjectValue& kindnames, std::string& emsg) {
  // The collection is the only argument; EMSG is OUT and takes none, coming back as outs[0].
  CallResult r = Call(kChangeKindnames, {kindnames});
  emsg = r.outs[0].AsString();
  // The function is declared otFloat; the result is read as an integer and narrowed to int for
  // callers.
  return static_cast<int>(r.result.AsInteger());
}

int TPkgProperties::ChangeProperties(db::ObjectValue& propevent, std::string& emsg) {
  CallResult r = Call(kChangeProperties, {propevent});
  emsg = r.outs[0].AsString();
  return static_cast<int>(r.result.AsInteger());
}

int TPkgProperties::RebuildTree(double dockind_id) {
  return static_cast<int>(Call(kRebuildTree, {dockind_id}).result.AsInteger());
}

std::vector<const PackageRoutine*> TPkgProperties::Routines() {
  return {&kChangeKindnames, &kChangeProperties, &kRebuildTree};
}

}  // namespace talvex::core
