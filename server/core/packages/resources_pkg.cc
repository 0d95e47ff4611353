/*
 * Wraps a RESOURCES_PKG procedure that answers an OUT message and a function that returns a
 * cursor, which the caller receives as an owned query.
 */
#include "server/core/packages/resources_pkg.h"

namespace talvex::core {

namespace {

using db::otCursor;
using db::otFloat;
using db::otString;

const PackageDecl kPackage{"RESOURCES_PKG", false};

const PackageRoutine kChangeNameParams =
    kPackage.Procedure("CHANGE_NAME_PARAMS", {In("RS_DESCR$", otString), Out("ERRM", otString)});
const PackageRoutine kDocfResources = kPackage.Function(
    "DOCF_RESOURCES", otCursor, {In("RS_ID$", otFloat), In("RS_DESCR$", otString)});

}  // namespace

void TResourcesPkg::ChangeNameParams(const std::string& rs_descr, std::string& errm) {
  // ERRM is the only OUT, so it is outs[0]; a procedure has no result to read.
  errm = Call(kChangeNameParams, {rs_descr}).outs[0].AsString();
}

std::unique_ptr<db::Query> TResourcesPkg::DocfResources(const db::Value& rs_id,
                                                        const std::string& rs_descr) {
  // The cursor result is made before binding as cursors[0] and is moved out to the caller.
  return std::move(Call(kDocfResources, {rs_id, rs_descr}).cursors[0]);
}

std::vector<const PackageRoutine*> TResourcesPkg::Routines() {
  return {&kChangeNameParams, &kDocfResources};
}

}  // namespace talvex::core
