#pragma once
// The statements of the kernel's report folders, their documents, document events and query
// permissions. They belong to the object's statements (KernelStatements::folders) and follow
// its current session like the others. Made from the statement table "kernel folders".
#include <vector>

#include "platform/db/query.h"

namespace talvex::kernel {

struct FolderStatements {
  FolderStatements();

  // Every statement, in the table's order.
  std::vector<db::Query*> All();

  // Report folder tree. Folder-level rows: 2, DOCFOLDER_ID, DOCFOLDER_NAME, CHILDREN,
  // PERMISSIONS, DOCFOLDER_KIND; only folders the user may see.
  db::Query QDocRGetRoots;        // the folders right below every user's top folder, kind >= 1
  db::Query QGetFoldersLevel;     // the subfolders of PARENT
  db::Query QInsertFolder;        // a folder under PARENT (DOCFOLDER_NAME), returning DOCFOLDER_ID
  db::Query QDocRInsertRoot;      // the same under the user's own top folder
  db::Query QUpdateFolder;        // renames DOCFOLDER_ID to DOCFOLDER_NAME
  db::Query QUpdateFolderParent;  // moves DOCFOLDER_ID under PARENT_ID
  db::Query QAtachFolder;         // puts DOCUMENT_ID into DOCFOLDER_ID
  db::Query QDetachFolder;        // takes it out again

  // Folder contents. Folder-document rows: DOCUMENT_ID (the event's id for documents and
  // files), KIND, KIND_TYPE, NAME, TYPE, SYSNAME.
  db::Query QGetFolderDocs;     // queries, reports, documents and files of FOLDER_ID
  db::Query QGetReports;        // every report of report group '1'
  db::Query QGetQueries;        // every query
  db::Query QGetFolderDocList;  // one row per child of the documents of FOLDER_ID, size in KB

  // Document events (the steps shared with the documents object are server/archive's).
  db::Query QGetLastUpdate;  // the newest event date of DOCUMENT_ID

  // Permissions (the owners' tree is server/archive's).
  db::Query QGetPermQueryUsers;   // the contacts allowed on DOCUMENT_ID, with their bits
  db::Query QGetPermQueryRoles;   // the roles allowed on it
  db::Query QDeletePermQuery;     // every permission row of DOCUMENT_ID
  db::Query qSetPermQuery;        // one row: CT_ITEM_ID or USERROLE_ID, ALLOW
  db::Query qCopyPropPermissions;  // SOURCE_PROP_ID's kind permissions to TARGET_PROP_ID
  db::Query qCopyStatPermissions;  // SOURCE_STAT_ID's to TARGET_STAT_ID
  db::Query qCopyRolePermissions;  // SOURCE_ROLE_ID's modifiers to TARGET_ROLE_ID
};

}  // namespace talvex::kernel
