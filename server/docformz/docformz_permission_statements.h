#pragma once
// The document forms object's statements on a kind's permissions: the status transfers of a
// role's document-level permission row, the folders below a kind, and the copy of a role's
// permissions, from the statement table "docformz permissions"
// (docformz_permission_statements.cc). Part of the object's statements, so they follow its
// current session.
#include <vector>

#include "platform/db/query.h"

namespace talvex::docformz {

struct PermissionStatements {
  PermissionStatements();

  // Every statement of the set.
  std::vector<db::Query*> All();

  // The transfers of the document-level permission row of (DOCKIND_ID, STATUS_ID,
  // USERROLE_ID): DOCEVENTKIND_ID, CANUSER.
  db::Query qDocPWGetTransfer;
  // Deletes them.
  db::Query qDocPWDeleteTransfers;
  // Adds the transfer to TO_STATUS_ID with CANUSER to that row; fails when there is no row.
  db::Query qDocPWInsertTransfer;
  // The folders (code below 0) anywhere below the vocabulary entry ID: VALUE_ID.
  db::Query qDocPGetChildFolders;
  // copy_permissions(source_role_id, target_role_id, dockind_id$); commits nothing.
  db::Query QdocfCopyPerm;
};

}  // namespace talvex::docformz
