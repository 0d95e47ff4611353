// The routes of processes: which processes follow a process.
#include "server/directory/resources.h"
#include "server/directory/resources_list_save.h"
#include "server/directory/resources_operations.h"

namespace talvex::directory {
namespace {

// The process's route deleted, then one step inserted per row (cell 0: the following
// process), all left pending in the client's session.
const ReplaceDef kUpdateProcTrace{"qDeleteTraceProcess", "qInsertTraceProcess", "PROC_ID",
    "NEXTPROCESS_ID", false, 8824, -8824, "Ошибка обновления маршрута : "};

}  // namespace

int32_t TResources::GetTraceProcesses(int32_t zone_id, int32_t proc_id, Variant& vProc) {
  return ops_.Run(ops::kGetTraceProcesses, {{"ZONE_ID", zone_id}, {"PROC_ID", proc_id}},
                  {&vProc});
}

int32_t TResources::UpdateProcTrace(int32_t proc_id, const Variant& vProc) {
  return ReplaceLinks(ops_, kUpdateProcTrace, proc_id, vProc);
}

}  // namespace talvex::directory
