// Permissions: the permission owners' tree, the contacts and roles allowed to use a query
// document, and the copies of permissions from one property, status or role to another.
#include <exception>
#include <string>
#include <utility>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/archive/permission_owners.h"
#include "server/core/log/client_text.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// Where SetPermQuery's work begins, so that a failure takes back only its own statements.
constexpr char kSetPermQuerySavepoint[] = "SET_PERM_QUERY";

// A cell of a client's list as a bind value: a number as an integer, anything else as it came
// (the database refuses what is not a number).
db::Value CellValue(const Variant& cell) {
  if (cell.IsEmpty() || cell.IsNull()) return db::Value();
  if (cell.IsNumeric()) return db::Value(static_cast<long long>(cell.ToInt64()));
  return db::Value(cell.ToString());
}

// Inserts one permission row per row (id, allow) of `list`, the id as `id_variable`.
void InsertPermissions(db::Query& insert, const Variant& list, const char* id_variable,
                       const char* other_variable) {
  if (list.IsEmpty() || list.IsNull()) return;
  const core::TAnyArray rows = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  for (int32_t row = 0; row < rows.Count(); ++row) {
    insert.SetVariable(id_variable, CellValue(rows.GetValue(row, 0)));
    insert.SetVariable(other_variable, db::Value());
    insert.SetVariable("ALLOW", CellValue(rows.GetValue(row, 1)));
    insert.Execute();
  }
}

}  // namespace

int32_t TKernel::GetPermOwnersLevel(int32_t parent, Variant& list) {
  if (!Registered()) return kSqlEof;
  try {
    // A leaf: no list.
    return archive::PermOwnersLevel(CurrentSession(), parent, list) == 0 ? kSqlEof : kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(std::string("Error during GetPermOwnersLevel : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::GetPermQuery(int32_t document_id, Variant& list_user, Variant& list_role) {
  if (!Registered()) return kSqlEof;
  FolderStatements& s = statements_.folders;
  s.QGetPermQueryUsers.SetVariable("DOCUMENT_ID", document_id);
  s.QGetPermQueryRoles.SetVariable("DOCUMENT_ID", document_id);
  // Nothing is caught: a failure fails the client's call.
  core::QueryToAnyArray(s.QGetPermQueryUsers, list_user);
  core::QueryToAnyArray(s.QGetPermQueryRoles, list_role);
  s.QGetPermQueryUsers.Close();
  s.QGetPermQueryRoles.Close();
  return kOk;
}

int32_t TKernel::SetPermQuery(int32_t document_id, const Variant& list_user,
                              const Variant& list_role) {
  if (!Registered()) return kSqlEof;
  FolderStatements& s = statements_.folders;
  db::Session* session = s.QDeletePermQuery.GetSession();
  try {
    // The session may hold other work of the client's: a failure half way must take back
    // the deletion and the inserts made so far, and nothing else.
    session->Savepoint(kSetPermQuerySavepoint);
    try {
      s.QDeletePermQuery.SetVariable("DOCUMENT_ID", document_id);
      s.QDeletePermQuery.Execute();
      s.qSetPermQuery.SetVariable("DOCUMENT_ID", document_id);
      InsertPermissions(s.qSetPermQuery, list_user, "CT_ITEM_ID", "USERROLE_ID");
      InsertPermissions(s.qSetPermQuery, list_role, "USERROLE_ID", "CT_ITEM_ID");
    } catch (const std::exception&) {
      session->RollbackToSavepoint(kSetPermQuerySavepoint);
      throw;
    }
    session->Commit();
    return kOk;
  } catch (const std::exception& e) {
    // The error may quote what the client sent.
    const std::string error = core::ClientText(e.what());
    const std::string text = "Ошибка при изменении доступа к фильтрам";
    FUsrMgr->LogUser(FUserNum, text, -1, FSession.get(), error);
    WriteFolderFailure(text + " : " + error);
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::CopyPropPermissions(int32_t propsource_id, int32_t proptarget_id) {
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.folders.qCopyPropPermissions;
  q.SetVariable("SOURCE_PROP_ID", propsource_id);
  q.SetVariable("TARGET_PROP_ID", proptarget_id);
  return RunPermissionCopy(q, "Ошибка при копировании прав проперти:", false);
}

int32_t TKernel::CopyStatPermissions(int32_t statsource_id, int32_t stattarget_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.folders.qCopyStatPermissions;
  q.SetVariable("SOURCE_STAT_ID", statsource_id);
  q.SetVariable("TARGET_STAT_ID", stattarget_id);
  return RunPermissionCopy(q, "Ошибка при копировании прав статуса:", false);
}

int32_t TKernel::CopyRolePermissions(int32_t source_role, int32_t target_role) {
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.folders.qCopyRolePermissions;
  q.SetVariable("SOURCE_ROLE_ID", source_role);
  q.SetVariable("TARGET_ROLE_ID", target_role);
  return RunPermissionCopy(q, "7703. SQL ошибка при копировании прав роли: ", true);
}

int32_t TKernel::RunPermissionCopy(db::Query& query, const char* failure, bool handle_sql_error) {
  try {
    RunAndCommit(query);
    return kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(failure + std::string(e.what()));
    if (handle_sql_error) HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
