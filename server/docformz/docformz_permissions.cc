// Permissions of document kinds for the role an administrator's dialog names, the status
// transfers of a role's document-level rows and the copy of a role's permissions on a kind.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/tables/row_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/kind_permissions.h"

namespace talvex::docformz {
namespace {

// The status a client sends to mean every status: it goes to DocfSetPermissions as NULL and shows
// as <NULL> in the failure line.
constexpr int32_t kAllStatuses = -1;
// Given to a kind in all statuses, this value also goes to every folder below the kind.
constexpr int32_t kFolderPermission = 16;

// The first fields of every row of an executed query, one per kind, as a compressed table.
Variant LeadingFields(db::Query& query, const std::vector<uint8_t>& kinds) {
  // One typed column per entry of kinds, null-aware so that a NULL field stays NULL in the table.
  core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  // Reads from the cursor's current row to the end, so the caller must execute first, and the
  // query is left at Eof.
  for (; !query.Eof(); query.Next()) {
    const int32_t row = table.Count();
    table.SetCount(row + 1);
    for (std::size_t c = 0; c < kinds.size(); ++c) {
      const int32_t col = static_cast<int32_t>(c);
      // Fields are taken by position, so the select list must begin with the columns kinds
      // describes, in that order, and later fields are ignored; three rows with {akInteger,
      // akString} give a 3 by 2 table.
      table.SetValue(row, col, core::CellValue(query.Field(col), kinds[c]));
    }
  }
  return table.SaveToVariant(true);
}

// The failure lines' text of a value that may be absent.
std::string OrNull(bool absent, const std::string& text) { return absent ? "<NULL>" : text; }

// The failure line's text of the property a client sent, whatever it sent (an array or a
// value without text shows as "<?>").
std::string PropertyText(const Variant& docprop_id) {
  // A value VarToStr cannot turn into text, such as an array, gives <?> rather than an exception
  // while the failure line is being built.
  if (docprop_id.IsNull()) return "<NULL>";
  try {
    return VarToStr(docprop_id);
  } catch (const std::exception&) {
    return "<?>";
  }
}

}  // namespace

// Commits the current session, then the main one unless both are the same object, so one session
// is never committed twice.
void TDocFormz::CommitCurrentAndMain() {
  db::Session& current = CurrentSession();
  current.Commit();
  if (&current != MainSession().get()) MainSession()->Commit();
}

int32_t TDocFormz::DocFPermGetSimpleStructure(int32_t dockind_id, Variant& properties,
                                              Variant& statuses, int32_t& null_status_id) {
  // Outputs are reset first, so a failure leaves them empty.
  properties = Variant();
  statuses = Variant();
  return Operation(ErrorDuring("DocFPermGetSimpleStructure(%d, ...)", {dockind_id}), [&] {
    std::unique_ptr<db::Query> property_rows, status_rows;
    int null_status = 0;
    // The package fills two unique_ptrs with unexecuted queries; each is executed and read whole
    // here and freed when the lambda returns.
    DocumentsPkg->DocfGetSimpleStructure(dockind_id, property_rows, status_rows, null_status);
    null_status_id = null_status;
    property_rows->Execute();
    // Only the first two fields of each row are kept, as integer and string.
    properties = LeadingFields(*property_rows, {core::akInteger, core::akString});
    status_rows->Execute();
    statuses = LeadingFields(*status_rows, {core::akInteger, core::akString});
    return kOk;
  });
}

int32_t TDocFormz::DocFPermGetPermissions(int32_t dockind_id, int32_t userrole_id,
                                          Variant& doc_perms, Variant& prop_perms) {
  doc_perms = Variant();
  prop_perms = Variant();
  const Failure failure =
      ErrorDuring("DocFPermGetPermissions(%d, %d, ...)", {dockind_id, userrole_id});
  return Operation(failure, [&] {
    forms::RolePermissionTables tables =
        forms::RolePermissions(*DocumentsPkg, dockind_id, userrole_id);
    doc_perms = tables.kind_rows.SaveToVariant(true);
    prop_perms = tables.property_rows.SaveToVariant(true);
    return kOk;
  });
}

int32_t TDocFormz::DocFPermSetPermissions(int32_t dockind_id, int32_t doceventkind_id,
                                          const Variant& docprop_id, int32_t userrole_id,
                                          int32_t permission) {
  const bool all_statuses = doceventkind_id == kAllStatuses;
  const bool no_property = docprop_id.IsNull();
  const Failure failure =
      ErrorDuring("DocFPermSetPermissions(%d, %s, %s, %d, %d)",
                  {dockind_id, OrNull(all_statuses, std::to_string(doceventkind_id)),
                   PropertyText(docprop_id), userrole_id, permission});
  return Operation(failure, [&] {
    // Converted inside the operation, so a property that is no integer ends as this call's
    // reported failure.
    const int32_t property_id = no_property ? 0 : docprop_id.ToInt32();
    // The value goes to the database as one byte.
    if (permission < 0 || permission > 255) {
      // Checked before any write, so an out-of-range value such as 256 changes nothing.
      throw std::out_of_range("Значение доступа " + std::to_string(permission) +
                              " вне 0..255");
    }
    // A NULL property addresses the kind's document-level permission row.
    const db::Value property = no_property ? db::Value() : db::Value(property_id);
    DocumentsPkg->DocfSetPermissions(
        dockind_id, all_statuses ? db::Value() : db::Value(doceventkind_id), property,
        userrole_id, permission);
    // Only the pair of all statuses and 16 cascades: 16 for status 5, or 8 for all statuses,
    // touches no folder.
    if (all_statuses && permission == kFolderPermission) {
      db::Query& q = statements_.permissions.qDocPGetChildFolders;
      // Closed before rebinding because the statement is a persistent member that an earlier call
      // may have left open.
      q.Close();
      q.SetVariable("ID", dockind_id);
      std::vector<int32_t> folders;
      // The folder ids are read to the end and the cursor is closed before any folder is written.
      for (q.Execute(); !q.Eof(); q.Next()) {
        folders.push_back(static_cast<int32_t>(q.Field("VALUE_ID").AsInteger()));
      }
      q.Close();
      // Each folder gets 16 in all statuses, for the same property and role.
      for (int32_t folder : folders) {
        DocumentsPkg->DocfSetPermissions(folder, db::Value(), property, userrole_id,
                                         kFolderPermission);
      }
    }
    // The audit names the property id, or Null for the document-level row.
    Audit("Permissions. Изменение доступа к объекту для поля " +
              (no_property ? std::string("Null") : std::to_string(property_id)),
          dockind_id);
    // The permissions on the session DOCUMENTS ran on, the audit row on the main one.
    CommitCurrentAndMain();
    return kOk;
  });
}

int32_t TDocFormz::DocFPermGetRolesList(int32_t dockind_id, Variant& roles_id) {
  roles_id = Variant();
  return Operation(ErrorDuring("DocFPermGetRolesList(%d, ...)", {dockind_id}), [&] {
    std::unique_ptr<db::Query> roles = DocumentsPkg->DocfGetPermRoles(dockind_id);
    roles->Execute();
    // With no roles the result is kSqlEof, and roles_id stays empty.
    if (roles->Eof()) return kSqlEof;
    roles_id = LeadingFields(*roles, {core::akInteger, core::akByte});
    return kOk;
  });
}

int32_t TDocFormz::DocFPermDeleteForRole(int32_t dockind_id, int32_t userrole_id) {
  return Operation(ErrorDuring("DocFPermDeleteForRole(%d, %d)", {dockind_id, userrole_id}), [&] {
    // Committed on both sessions, as in DocFPermSetPermissions.
    DocumentsPkg->DocfDeletePermForRole(dockind_id, userrole_id);
    CommitCurrentAndMain();
    return kOk;
  });
}

int32_t TDocFormz::DocFPermCanCreate(int32_t dockind_id, int32_t& cancreate) {
  return Operation(ErrorDuring("DocFPermCanCreate(%d, ...)", {dockind_id}), [&] {
    cancreate = forms::KindPermissionByte(*DocumentsPkg, dockind_id);
    return kOk;
  });
}

int32_t TDocFormz::DocPGetPermTransferList(int32_t dockind_id, int32_t userrole_id,
                                           int32_t status_id, Variant& list) {
  list = Variant();
  // A fixed message that carries none of the call's arguments.
  const Failure failure{
      .message = "7700. SQL ошибка при получении списка статусов, возможных для установки : "};
  return Operation(failure, [&] {
    db::Query& q = statements_.permissions.qDocPWGetTransfer;
    // Closed and rebound on each call, since the statement persists on the object.
    q.Close();
    q.SetVariable("DOCKIND_ID", dockind_id);
    q.SetVariable("STATUS_ID", status_id);
    q.SetVariable("USERROLE_ID", userrole_id);
    q.Execute();
    // Eof is tested before LeadingFields, so with no transfers the list stays empty and the result
    // is kSqlEof.
    const bool none = q.Eof();
    if (!none) list = LeadingFields(q, {core::akInteger, core::akByte});
    q.Close();
    return none ? kSqlEof : kOk;
  });
}

int32_t TDocFormz::DocPUpdatePermTransfer(int32_t dockind_id, int32_t userrole_id,
                                          int32_t status_id, const Variant& to_status_list) {
  // What the failure left (the deletion, the rows inserted before) waits for the
  // client's commit or rollback.
  const Failure failure{
      .message = "7701. SQL ошибка при изменении списка статусов, возможных для установки : "};
  return Operation(failure, [&] {
    // Read whole before anything changes: a list that is no table deletes nothing.
    const core::TAnyArray rows =
        core::TAnyArray::CreateFromVariant(to_status_list, true, core::NullAware::kOn);
    PermissionStatements& s = statements_.permissions;
    s.qDocPWDeleteTransfers.SetVariable("DOCKIND_ID", dockind_id);
    s.qDocPWDeleteTransfers.SetVariable("STATUS_ID", status_id);
    s.qDocPWDeleteTransfers.SetVariable("USERROLE_ID", userrole_id);
    // All transfers of the row go first and the list then becomes its whole set, so an empty table
    // leaves the row with none.
    s.qDocPWDeleteTransfers.Execute();
    db::Query& insert = s.qDocPWInsertTransfer;
    // Each row gives the target status in column 0 and CANUSER in column 1; every variable is
    // rebound for each row.
    for (int32_t r = 0; r < rows.Count(); ++r) {
      insert.SetVariable("DOCKIND_ID", dockind_id);
      insert.SetVariable("USERROLE_ID", userrole_id);
      insert.SetVariable("STATUS_ID", status_id);
      insert.SetVariable("TO_STATUS_ID", core::BindValue(rows.GetValue(r, 0)));
      insert.SetVariable("CANUSER", core::BindValue(rows.GetValue(r, 1)));
      insert.Execute();
    }
    // One commit after the last insert, on the insert statement's session; a failed insert skips
    // it.
    insert.GetSession()->Commit();
    return kOk;
  });
}

int32_t TDocFormz::CopyPermissions(int32_t source_role_id, int32_t target_role_id,
                                   int32_t dockind_id) {
  const Failure failure{.message = "784. SQL ошибка при вычислении иностранного поля(frgn) : ",
                        .handle = true};
  return Operation(failure, [&] {
    db::Query& q = statements_.permissions.QdocfCopyPerm;
    q.SetVariable("source_role_id", source_role_id);
    q.SetVariable("target_role_id", target_role_id);
    q.SetVariable("dockind_id$", dockind_id);
    // The block runs in this session's transaction, and the commit follows only if it succeeded.
    q.Execute();
    q.GetSession()->Commit();
    return kOk;
  });
}

}  // namespace talvex::docformz
