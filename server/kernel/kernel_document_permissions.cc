// The registered user's permissions on a document kind.
#include <exception>
#include <string>

#include "server/core/packages/documents_package.h"
#include "server/core/users/users_registry.h"
#include "server/forms/kind_permissions.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DocFPermCanCreate(int32_t dockind_id, int32_t& cancreate) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    // cancreate is written only on success; otherwise the caller's value stays.
    cancreate = forms::KindPermissionByte(Documents(), dockind_id);
    return kOk;
  } catch (const std::exception& e) {
    FUsrMgr->WriteLineFmtLog(FUserNum,
                             std::to_string(FSid) + " Error during DocFPermCanCreate(%d, ...) : %s",
                             {dockind_id, std::string(e.what())});
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFPermGetPermissions(int32_t dockind_id, int32_t userrole_id,
                                        Variant& doc_perms, Variant& prop_perms, int32_t rbn) {
  // Both tables are emptied first, so a failure or an unregistered client returns no rows.
  doc_perms = Variant();
  prop_perms = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  AcquireNumberedSession(rbn);  // a session that fails stays as it was; logged there
  int32_t result = kSqlError;
  try {
    // The user's own role, whatever the client names: no one reads another role's rights.
    forms::RolePermissionTables tables =
        forms::RolePermissions(Documents(), dockind_id, Documents().GetRoleId());
    doc_perms = tables.kind_rows.SaveToVariant(true);
    prop_perms = tables.property_rows.SaveToVariant(true);
    result = kOk;
  } catch (const std::exception& e) {
    // userrole_id from the client shows up only in this log line; it never chooses which rights
    // are read.
    FUsrMgr->WriteLineFmtLog(
        FUserNum, std::to_string(FSid) + " Error during DocFPermGetPermissions(%d, %d, ...) : %s",
        {dockind_id, userrole_id, std::string(e.what())});
    HandleSqlError(e.what());
  }
  // Runs on both paths; result stays kSqlError when the permissions could not be read.
  AcquireNumberedSession(-1);
  return result;
}

}  // namespace talvex::kernel
