// Zones, their processes in execution order and the processes' parameters.
#include "server/directory/resources.h"
#include "server/directory/resources_operations.h"

namespace talvex::directory {

int32_t TResources::GetZones(Variant& list) { return ops_.Run(ops::kGetZones, Binds{}, {&list}); }

int32_t TResources::InsertZone(const std::string& zname, const std::string& descr, int32_t& ID) {
  // ZONE_ID is bound as an empty db::Value, and the new zone's id comes back through the .integer
  // output slot into ID.
  return ops_.Run(ops::kInsertZone,
                  {{"ZNAME", zname}, {"DESCR", descr}, {"ZONE_ID", db::Value()}},
                  {.integer = &ID});
}

int32_t TResources::UpdateZone(const std::string& zname, const std::string& descr, int32_t ID) {
  return ops_.Run(ops::kUpdateZone, {{"ZNAME", zname}, {"DESCR", descr}, {"ID", ID}});
}

int32_t TResources::DeleteZone(int32_t ID) { return ops_.Run(ops::kDeleteZone, {{"ID", ID}}); }

int32_t TResources::GetProcesses(int32_t zone, Variant& list) {
  return ops_.Run(ops::kGetProcesses, {{"ZONE_ID", zone}}, {&list});
}

// Only the two process ids are bound, as ID1 and ID2; no order value is passed.
int32_t TResources::SwapProcesses(int32_t id1, int32_t id2) {
  return ops_.Run(ops::kSwapProcesses, {{"ID1", id1}, {"ID2", id2}});
}

// The new position binds as NEW_ORDER and the process id as ID; the status code is the only
// result.
int32_t TResources::UpdateProcessOrder(int32_t ID, int32_t order) {
  return ops_.Run(ops::kUpdateProcessOrder, {{"NEW_ORDER", order}, {"ID", ID}});
}

int32_t TResources::LoadParametersPP(int32_t process_id, Variant& list) {
  return ops_.Run(ops::kLoadParametersPP, {{"PROCESS_ID", process_id}}, {&list});
}

// Works like SwapProcesses, but on the ids of two process parameters.
int32_t TResources::SwapProcParams(int32_t id1, int32_t id2) {
  return ops_.Run(ops::kSwapProcParams, {{"ID1", id1}, {"ID2", id2}});
}

int32_t TResources::UpdateProcParamsOrder(int32_t ID, int32_t order) {
  return ops_.Run(ops::kUpdateProcParamsOrder, {{"NEW_ORDER", order}, {"ID", ID}});
}

}  // namespace talvex::directory
