// Measurement units and the conversion rules between them.
#include "server/directory/packed_input.h"
#include "server/directory/resources.h"
#include "server/directory/resources_operations.h"
#include "server/resource_lookups/resource_lookups.h"

namespace talvex::directory {

int32_t TResources::GetMUList(Variant& list) { return ops_.Run(ops::kGetMUList, Binds{}, {&list}); }

// Binds nothing and reads nothing back, so the caller gets only the status code, not the new
// unit's id.
int32_t TResources::AddMU() { return ops_.Run(ops::kAddMU, Binds{}); }

int32_t TResources::DeleteMU(int32_t mu_id) {
  return ops_.Run(ops::kDeleteMU, {{"MU_ID", mu_id}});
}

// Row 0 of a packed table: mu_name, pattern, mu_id, parent, mu_descr.
int32_t TResources::UpdateMU(const Variant& OleParam) {
  // The five cells of row 0 are read by position, with mu_id third: a row {"kg", 1, 12, 3, "mass"}
  // binds MU_NAME "kg", PATTERN 1, MU_ID 12, PARENT 3 and MU_DESCR "mass".
  return ops_.RunReading(ops::kUpdateMU, [&OleParam] {
    const PackedInput row(OleParam);
    return Binds{{"MU_NAME", row.Text(0, 0)},   {"PATTERN", row.Integer(0, 1)},
                 {"MU_ID", row.Integer(0, 2)},  {"PARENT", row.Integer(0, 3)},
                 {"MU_DESCR", row.Text(0, 4)}};
  });
}

// Level is passed unchanged to the shared lookup, which writes the sorted list into list through
// the session that SharedLookup supplies.
int32_t TResources::GetSortedMUList(Variant& list, int32_t Level) {
  return SharedLookup([&](db::Session& session) {
    return resource_lookups::GetSortedMUList(&session, Level, list);
  });
}

int32_t TResources::GetMURules(int32_t mu_id, Variant& list) {
  return ops_.Run(ops::kGetMURules, {{"MU_ID", mu_id}}, {&list});
}

int32_t TResources::GetBackMURules(int32_t mu_id, Variant& list) {
  return ops_.Run(ops::kGetBackMURules, {{"MU_ID", mu_id}}, {&list});
}

int32_t TResources::GetAvailableMUList(int32_t mu_id, int32_t parent, Variant& list) {
  return ops_.Run(ops::kGetAvailableMUList, {{"MU_ID", mu_id}, {"PARENT", parent}}, {&list});
}

int32_t TResources::AddMURule(int32_t mu_id_from, int32_t mu_id_to, float rate_from,
                              float rate_to) {
  // The float rates are widened to double for binding. Widening is exact, so 0.1f binds as
  // 0.100000001490116…, the float's own value, not 0.1.
  return ops_.Run(ops::kAddMURule, {{"MU_ID_FROM", mu_id_from},
                                    {"MU_ID_TO", mu_id_to},
                                    {"RATE_FROM", static_cast<double>(rate_from)},
                                    {"RATE_TO", static_cast<double>(rate_to)}});
}

int32_t TResources::UpdateMURule(int32_t mu_id_from, int32_t old_mu_id_to, int32_t mu_id_to,
                                 double rate_from, double rate_to) {
  // OLD_MU_ID_TO picks the existing rule and MU_ID_TO is its new target; the rates arrive as
  // double and bind unchanged.
  return ops_.Run(ops::kUpdateMURule, {{"MU_ID_FROM", mu_id_from},
                                       {"OLD_MU_ID_TO", old_mu_id_to},
                                       {"MU_ID_TO", mu_id_to},
                                       {"RATE_FROM", rate_from},
                                       {"RATE_TO", rate_to}});
}

int32_t TResources::DeleteMURule(int32_t mu_id_from, int32_t mu_id_to) {
  return ops_.Run(ops::kDeleteMURule, {{"MU_ID_FROM", mu_id_from}, {"MU_ID_TO", mu_id_to}});
}

}  // namespace talvex::directory
