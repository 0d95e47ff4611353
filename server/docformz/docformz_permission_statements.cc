/*
 * A namespace-level statement table, built at static initialization, maps each
 * PermissionStatements member to its name, SQL text and typed variables, and the constructor fills
 * an instance from it. The three transfer statements share one subquery that finds the
 * document-level permission row (docprop_id null) of a kind, status and role. Each of them
 * therefore binds DOCKIND_ID, STATUS_ID and USERROLE_ID. The folder statement is a tree walk over
 * vocabs followed by a select over its rows, and the copy is a PL/SQL block calling
 * copy_permissions.
 */
#include "server/docformz/docformz_permission_statements.h"

#include <string>

#include "platform/db/statement_set.h"
#include "platform/db/tree_walk.h"

namespace talvex::docformz {
namespace {

using db::otInteger;
using S = PermissionStatements;

// The document-level permission row of a kind, status and role.
constexpr char kPermissionRow[] =
    "(select t2.docfpermission_id from doc_formz_permissions t2"
    " where t2.dockind_id = :DOCKIND_ID and t2.doceventkind_id = :STATUS_ID"
    " and t2.docprop_id is null and t2.userrole_id = :USERROLE_ID)";

// In the insert, the subquery supplies docfpermission_id as a value and TO_STATUS_ID fills
// doceventkind_id, so the trace row keys the target status, not the source STATUS_ID.
const db::StatementTable<PermissionStatements> kStatements("docformz permissions", {
    {&S::qDocPWGetTransfer,
     {"qDocPWGetTransfer",
      std::string("select t1.doceventkind_id, t1.canuser from doc_formz_trace t1"
                  " where t1.docfpermission_id = ") + kPermissionRow,
      {{"DOCKIND_ID", otInteger}, {"STATUS_ID", otInteger}, {"USERROLE_ID", otInteger}}}},
    {&S::qDocPWDeleteTransfers,
     {"qDocPWDeleteTransfers",
      std::string("delete from doc_formz_trace t1 where t1.docfpermission_id = ") +
          kPermissionRow,
      {{"DOCKIND_ID", otInteger}, {"STATUS_ID", otInteger}, {"USERROLE_ID", otInteger}}}},
    {&S::qDocPWInsertTransfer,
     {"qDocPWInsertTransfer",
      std::string("insert into doc_formz_trace (docfpermission_id, doceventkind_id, dockind_id,"
                  " canuser) values (") + kPermissionRow +
          ", :TO_STATUS_ID, :DOCKIND_ID, :CANUSER)",
      {{"DOCKIND_ID", otInteger}, {"STATUS_ID", otInteger}, {"USERROLE_ID", otInteger},
       {"TO_STATUS_ID", otInteger}, {"CANUSER", otInteger}}}},
    // The whole subtree is walked and the folders picked after the walk, so a folder below a
    // kind below the start counts too; a loop of parents fails the statement.
    {&S::qDocPGetChildFolders,
     {"qDocPGetChildFolders",
      db::TreeWalk("vocabs", "v.value_id, v.code", "value_id", "parent", "v.value_id = :ID") +
          "select value_id from tree where code < 0 and value_id <> :ID order by walk_order",
      {{"ID", otInteger}}}},
    {&S::QdocfCopyPerm,
     {"QdocfCopyPerm",
      "begin copy_permissions(:source_role_id, :target_role_id, :dockind_id$); end;",
      {{"source_role_id", otInteger}, {"target_role_id", otInteger},
       {"dockind_id$", otInteger}}}},
});

}  // namespace

// Every instance is defined from the same shared table, so two instances carry the same statement
// texts.
PermissionStatements::PermissionStatements() { kStatements.Fill(*this); }

// Pointers into this instance, valid only while it lives.
std::vector<db::Query*> PermissionStatements::All() { return kStatements.Members(*this); }

}  // namespace talvex::docformz
