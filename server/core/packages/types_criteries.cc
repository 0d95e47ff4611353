/*
 * Wraps the package function GET_REFRESH_LIST, which takes no arguments, and returns the first
 * object result of that call as a new collection.
 */
#include "server/core/packages/types_criteries.h"

namespace talvex::core {

namespace {

const PackageDecl kPackage{"TYPES_CRITERIES", false};

const PackageRoutine kGetRefreshList =
    kPackage.ObjectFunction("GET_REFRESH_LIST", "T_REFRESH_DOC_LIST", {});

}  // namespace

db::ObjectValue TTypesCriteries::GetRefreshList() {
  return std::move(Call(kGetRefreshList, {}).objects[0]);
}

std::vector<const PackageRoutine*> TTypesCriteries::Routines() { return {&kGetRefreshList}; }

}  // namespace talvex::core
