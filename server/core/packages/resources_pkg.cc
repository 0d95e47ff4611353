#include "server/core/packages/resources_pkg.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"RESOURCES_PKG", false};

const PackageRoutine kChangeNameParams =
    kPackage.Procedure("CHANGE_NAME_PARAMS", {In("RS_DESCR$", kString), Out("ERRM", kString)});
const PackageRoutine kDocfResources =
    kPackage.Function("DOCF_RESOURCES", kCursor, {In("RS_ID$", kFloat), In("RS_DESCR$", kString)});

}  // namespace

void TResourcesPkg::ChangeNameParams(const std::string& rs_descr, std::string& errm) {
  errm = Call(kChangeNameParams, {rs_descr}).outs[0].AsString();
}

std::vector<const PackageRoutine*> TResourcesPkg::Routines() {
  return {&kChangeNameParams, &kDocfResources};
}

}  // namespace talvex::core
