#include "server/kernel/folder_statements.h"

#include <string>

#include "platform/db/statement_set.h"

namespace talvex::kernel {
namespace {

// The columns of a folder-level row of the folders `f`.
constexpr char kFolderLevel[] =
    "select 2 as kind, f.docfolder_id, f.docfolder_name,"
    " documents.get_child_count(f.docfolder_id)::integer as children,"
    " documents.get_effective_permissions(1, documents.get_user_id(), 0, f.docfolder_id, 0,"
    " false)::integer as permissions,"
    " coalesce(f.docfolder_kind, 0) as docfolder_kind"
    " from doc_folders_forest f";

// The id of the document kind whose system name (the 'Doc_Kind' entry's value) is `sysname`.
std::string KindId(const std::string& sysname) {
  return "(select min(k.value_id) from vocabs k where k.vocab_id = get_vocab_id_cache('Doc_Kind')"
         " and k.value = '" + sysname + "')";
}

// Folder-document rows of the query documents `d` that `from` and `where` select.
std::string QueryRows(const std::string& from, const std::string& where) {
  return "select d.document_id, 1 as kind, 'Запрос' as kind_type,"
         " get_simple_field(d.document_id, 'NAME') as name,"
         " get_vocab_field(d.document_id, 'QUERY_TYPE') as type,"
         " get_vocab_value_by_valueid(get_vocab_id_cache('Doc_Kind'),"
         " field_as_number$(get_simple_field(d.document_id, 'ROOT_TYPE'))::integer) as sysname"
         " from " + from + " where d.dockind_id = " + KindId("DOCQUERY") + where;
}

// Folder-document rows of the report documents `d` of report group '1' that `from` and
// `where` select.
std::string ReportRows(const std::string& from, const std::string& where) {
  return "select d.document_id, 2 as kind, 'Отчет' as kind_type,"
         " coalesce(get_simple_field(d.document_id, 'RNAME'), '') as name,"
         " get_simple_field(d.document_id, 'IFSELECT') as type,"
         " get_simple_field(d.document_id, 'RSYSNAME') as sysname"
         " from " + from + " where d.dockind_id = " + KindId("REPORTS") +
         " and get_simple_field(d.document_id, 'RGROUP') = '1'" + where;
}

// The documents a folder holds through DOC_FOLDER_DOCUMENTS.
constexpr char kPlacedInFolder[] =
    "doc_folder_documents fd join documents_tree d on d.document_id = fd.document_id";

// Whether the user is on the access list (a plural field of contact ids) `field` of `d`.
std::string UserListed(const char* field) {
  return std::string(" and documents.get_user_id() in (select get_plural_field_as_number(") +
         "d.document_id, '" + field + "'))";
}

// The current events `de` of FOLDER_ID that are not deletions and whose documents the user
// may read.
constexpr char kCurrentEventsOfFolder[] =
    " de.docfolder_id = :FOLDER_ID and de.history = 0"
    " and de.doceventkind_id <> documents.get_doceventkind_id$('deleted')"
    " and documents.user_can_it(1, 1, de.document_id) = 1";

// Whether document `dt` has a child other than the marks named '::'.
constexpr char kHasFiles[] =
    "exists (select 1 from documents_tree c where c.parent = dt.document_id"
    " and coalesce(c.doc_name, ' ') <> '::')";

// Folder-document rows of the current events of FOLDER_ID whose documents have (`files`) or
// have not child files.
std::string EventRows(bool files) {
  return std::string("select de.docevent_id, ") + (files ? "4, 'Файл'" : "3, 'Документ'") +
         ", dt.doc_descr,"
         " get_vocab_value_by_valueid(get_vocab_id_cache('Doc_ContentType'), dt.doc_content_type),"
         " ''"
         " from doc_events de join documents_tree dt on dt.document_id = de.document_id"
         " where" + kCurrentEventsOfFolder + " and " + (files ? "" : "not ") + kHasFiles;
}

using db::otInteger;
using db::otString;
using F = FolderStatements;

const db::StatementTable<FolderStatements> kStatements("kernel folders", {
    {&F::QDocRGetRoots,
     {"QDocRGetRoots",
      std::string(kFolderLevel) +
          " join doc_folders_forest p on p.docfolder_id = f.parent"
          " where p.parent = 0 and f.docfolder_kind >= 1"
          " and documents.user_can_it(1, 0, f.docfolder_id) = 1"}},
    {&F::QGetFoldersLevel,
     {"QGetFoldersLevel",
      std::string(kFolderLevel) +
          " where f.parent = :PARENT and documents.user_can_it(1, 0, f.docfolder_id) = 1",
      {{"PARENT", otInteger}}}},
    {&F::QInsertFolder,
     {"QInsertFolder",
      "insert into doc_folders_forest (parent, docfolder_name, docfolder_kind)"
      " values (:PARENT, :DOCFOLDER_NAME, 1) returning docfolder_id into :DOCFOLDER_ID",
      {{"PARENT", otInteger}, {"DOCFOLDER_NAME", otString}, {"DOCFOLDER_ID", otInteger}}}},
    // No top folder, or two of them, fail the block.
    {&F::QDocRInsertRoot,
     {"QDocRInsertRoot",
      "declare\n"
      "  top_folder integer;\n"
      "begin\n"
      "  select docfolder_id into top_folder from doc_folders_forest\n"
      "   where usercode = documents.get_user_id() and parent = 0;\n"
      "  insert into doc_folders_forest (parent, docfolder_name, docfolder_kind)\n"
      "  values (top_folder, :DOCFOLDER_NAME, 1) returning docfolder_id into :DOCFOLDER_ID;\n"
      "end;",
      {{"DOCFOLDER_NAME", otString}, {"DOCFOLDER_ID", otInteger}}}},
    {&F::QUpdateFolder,
     {"QUpdateFolder",
      "update doc_folders_forest set docfolder_name = :DOCFOLDER_NAME"
      " where docfolder_id = :DOCFOLDER_ID",
      {{"DOCFOLDER_NAME", otString}, {"DOCFOLDER_ID", otInteger}}}},
    {&F::QUpdateFolderParent,
     {"QUpdateFolderParent",
      "update doc_folders_forest set parent = :PARENT_ID where docfolder_id = :DOCFOLDER_ID",
      {{"PARENT_ID", otInteger}, {"DOCFOLDER_ID", otInteger}}}},
    {&F::QAtachFolder,
     {"QAtachFolder",
      "insert into doc_folder_documents (docfolder_id, document_id)"
      " values (:DOCFOLDER_ID, :DOCUMENT_ID)",
      {{"DOCFOLDER_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},
    {&F::QDetachFolder,
     {"QDetachFolder",
      "delete from doc_folder_documents"
      " where docfolder_id = :DOCFOLDER_ID and document_id = :DOCUMENT_ID",
      {{"DOCFOLDER_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},

    {&F::QGetFolderDocs,
     {"QGetFolderDocs",
      QueryRows(kPlacedInFolder, " and fd.docfolder_id = :FOLDER_ID" + UserListed("QUERY-ACCESS")) +
          " union all " +
          ReportRows(kPlacedInFolder,
                     " and fd.docfolder_id = :FOLDER_ID" + UserListed("REPORTS-ACCESS")) +
          " union all " + EventRows(false) + " union all " + EventRows(true),
      {{"FOLDER_ID", otInteger}}}},
    // Formalized documents carry the name mark '/\'.
    {&F::QGetReports,
     {"QGetReports", ReportRows("documents_tree d", " and d.doc_name = '/\\'")}},
    {&F::QGetQueries,
     {"QGetQueries", QueryRows("documents_tree d", " and d.doc_name = '/\\'")}},
    {&F::QGetFolderDocList,
     {"QGetFolderDocList",
      std::string("select de.docevent_id,"
                  " coalesce(dt.doc_descr, dt1.doc_descr || '.doc') as doc_descr,"
                  " get_vocab_value_by_valueid(get_vocab_id_cache('Doc_ContentType'),"
                  " dt.doc_content_type) as doc_type,"
                  " documents.get_effective_permissions(1, documents.get_user_id(), 1,"
                  " dt1.document_id, 0, false)::integer as permission,"
                  " de.event_date,"
                  " round(length(dt.doc_content) / 1024.0)::integer as doc_size"
                  " from doc_events de"
                  " join documents_tree dt1 on dt1.document_id = de.document_id"
                  " join documents_tree dt on dt.parent = dt1.document_id"
                  " where") +
          kCurrentEventsOfFolder,
      {{"FOLDER_ID", otInteger}}}},

    {&F::QGetLastUpdate,
     {"QGetLastUpdate",
      "select MAX(de.event_date) as lastdate from doc_events de"
      " where de.document_id = :document_id",
      {{"DOCUMENT_ID", otInteger}}}},

    {&F::QGetPermQueryUsers,
     {"QGetPermQueryUsers",
      "select ct_item_id, allow from doc_permissions"
      " where document_id = :DOCUMENT_ID and ct_item_id is not null",
      {{"DOCUMENT_ID", otInteger}}}},
    {&F::QGetPermQueryRoles,
     {"QGetPermQueryRoles",
      "select userrole_id, allow from doc_permissions"
      " where document_id = :DOCUMENT_ID and userrole_id is not null",
      {{"DOCUMENT_ID", otInteger}}}},
    {&F::QDeletePermQuery,
     {"QDeletePermQuery", "delete from doc_permissions where document_id = :DOCUMENT_ID",
      {{"DOCUMENT_ID", otInteger}}}},
    {&F::qSetPermQuery,
     {"qSetPermQuery",
      "insert into doc_permissions"
      " (document_id, ct_item_id, userrole_id, allow, deny, perm_type, effective)"
      " values (:DOCUMENT_ID, :CT_ITEM_ID, :USERROLE_ID, :ALLOW, 0, 0, :ALLOW)",
      {{"DOCUMENT_ID", otInteger}, {"CT_ITEM_ID", otInteger}, {"USERROLE_ID", otInteger},
       {"ALLOW", otInteger}}}},
    {&F::qCopyPropPermissions,
     {"qCopyPropPermissions",
      "begin copy_permissions_by_prop(:SOURCE_PROP_ID, :TARGET_PROP_ID); end;",
      {{"SOURCE_PROP_ID", otInteger}, {"TARGET_PROP_ID", otInteger}}}},
    {&F::qCopyStatPermissions,
     {"qCopyStatPermissions",
      "begin copy_permissions_by_status(:SOURCE_STAT_ID, :TARGET_STAT_ID); end;",
      {{"SOURCE_STAT_ID", otInteger}, {"TARGET_STAT_ID", otInteger}}}},
    {&F::qCopyRolePermissions,
     {"qCopyRolePermissions", "begin copy_role_permissions(:SOURCE_ROLE_ID, :TARGET_ROLE_ID); end;",
      {{"SOURCE_ROLE_ID", otInteger}, {"TARGET_ROLE_ID", otInteger}}}},
});

}  // namespace

FolderStatements::FolderStatements() { kStatements.Fill(*this); }

std::vector<db::Query*> FolderStatements::All() { return kStatements.Members(*this); }

}  // namespace talvex::kernel
