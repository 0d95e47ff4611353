#include "server/core/packages/package_routine.h"

namespace talvex::core {

void DeclareCall(db::PackageCall& call, const PackageRoutine& routine) {
  call.Reset(routine.package, routine.name);
  if (routine.result) call.SetResultType(*routine.result);
  for (const PackageParam& p : routine.params) call.AddParameter(p.name, p.type, p.mode);
}

std::string BlockText(const PackageRoutine& routine) {
  db::PackageCall call;
  DeclareCall(call, routine);
  return call.Text();
}

}  // namespace talvex::core
