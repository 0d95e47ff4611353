#include "server/core/packages/pkg_replication.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"PKG_REPLICATION", true};

const PackageRoutine kGetLastData = kPackage.Function(
    "GET_LAST_DATA", kFloat,
    {In("DAT", kDate), NewClob("VOC$"), NewClob("PROP$"), NewObject("DEL_LIST", "T_NUMBER_LIST")});

}  // namespace

std::vector<const PackageRoutine*> TPkgReplication::Routines() { return {&kGetLastData}; }

}  // namespace talvex::core
