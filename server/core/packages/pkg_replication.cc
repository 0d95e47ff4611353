/*
 * Wraps the single locking PKG_REPLICATION function GET_LAST_DATA, which takes only a date and
 * hands back two new CLOBs and a new number list.
 */
#include "server/core/packages/pkg_replication.h"

namespace talvex::core {

namespace {

using db::otDate;
using db::otFloat;

const PackageDecl kPackage{"PKG_REPLICATION", true};

const PackageRoutine kGetLastData = kPackage.Function(
    "GET_LAST_DATA", otFloat,
    {In("DAT", otDate), NewClob("VOC$"), NewClob("PROP$"), NewObject("DEL_LIST", "T_NUMBER_LIST")});

}  // namespace

double TPkgReplication::GetLastData(db::DateTime dat, db::Value& voc, db::Value& prop,
                                    db::ObjectValue& del_list) {
  // Only DAT is passed; VOC$ and PROP$ come back as outs[0] and outs[1], and DEL_LIST, the one
  // object made, is objects[0].
  CallResult r = Call(kGetLastData, {dat});
  voc = r.outs[0];
  prop = r.outs[1];
  del_list = std::move(r.objects[0]);
  return r.result.AsFloat();
}

std::vector<const PackageRoutine*> TPkgReplication::Routines() { return {&kGetLastData}; }

}  // namespace talvex::core
