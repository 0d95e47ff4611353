// The roles that may use a process or a parameter, and whether a role may edit a parameter.
#include "server/core/tables/any_array.h"
#include "server/directory/resources.h"
#include "server/directory/resources_operations.h"

namespace talvex::directory {
namespace {

// The default case returns this once its empty list is built; the 'a' and 'r' cases return
// whatever the operation runner gives.
constexpr int32_t kRolesListed = 88815;

}  // namespace

// 'a' a parameter's roles, 'r' a process's; any other case has none to list.
int32_t TResources::GetRoles(int32_t ID, char rolecase, Variant& data) {
  switch (rolecase) {
    case 'a':
      return ops_.Run(ops::kGetParamRoles, {{"PARAM_ID", ID}}, {&data});
    case 'r':
      return ops_.Run(ops::kGetProcessRoles, {{"PROCESS_ID", ID}}, {&data});
    default:
      // No statement runs here, but building the list still goes through the guard under
      // kGetProcessRoles, so a failure while building it is handled as that operation's failure.
      return ops_.Guarded(ops::kGetProcessRoles, nullptr, [&](db::Session&) {
        // An empty list with one integer column gives the client the same shape as a process's
        // role list, whose statement selects only role_code.
        data = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn)
                   .SaveToVariant(true);
        return kRolesListed;
      });
  }
}

int32_t TResources::InsertProcessRole(int32_t proc_id, int32_t role_code) {
  return ops_.Run(ops::kInsertProcessRole, {{"PROC_ID", proc_id}, {"ROLE_CODE", role_code}});
}

int32_t TResources::InsertParamRole(int32_t param_id, int32_t role_code, int32_t canedit) {
  return ops_.Run(ops::kInsertParamRole,
                  {{"PARAM_ID", param_id}, {"ROLE_CODE", role_code}, {"CANEDIT", canedit}});
}

// Only the row that matches both proc_id and the old role_code changes; if no row matches, nothing
// is updated.
int32_t TResources::UpdateProcessRole(int32_t proc_id, int32_t role_code, int32_t new_rolecode) {
  return ops_.Run(ops::kUpdateProcessRole, {{"PROC_ID", proc_id},
                                            {"ROLE_CODE", role_code},
                                            {"NEW_ROLECODE", new_rolecode}});
}

int32_t TResources::UpdateParamRole(int32_t param_id, int32_t role_code, int32_t new_rolecode) {
  return ops_.Run(ops::kUpdateParamRole, {{"PARAM_ID", param_id},
                                          {"ROLE_CODE", role_code},
                                          {"NEW_ROLECODE", new_rolecode}});
}

// role_code comes before param_id here, unlike in the other parameter-role methods; callers must
// keep this order.
int32_t TResources::UpdateParamCanEditRole(int32_t role_code, int32_t param_id, int32_t canedit) {
  return ops_.Run(ops::kUpdateParamCanEditRole,
                  {{"ROLE_CODE", role_code}, {"PARAM_ID", param_id}, {"CANEDIT", canedit}});
}

int32_t TResources::DeleteProcessRole(int32_t proc_id, int32_t role_code) {
  return ops_.Run(ops::kDeleteProcessRole, {{"PROC_ID", proc_id}, {"ROLE_CODE", role_code}});
}

// Removes one parameter and role pair; an absent pair deletes nothing and is not an error.
int32_t TResources::DeleteParamRole(int32_t param_id, int32_t role_code) {
  return ops_.Run(ops::kDeleteParamRole, {{"PARAM_ID", param_id}, {"ROLE_CODE", role_code}});
}

}  // namespace talvex::directory
