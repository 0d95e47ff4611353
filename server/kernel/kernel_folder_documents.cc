// The documents of the report folders: queries and reports put into a folder, the documents
// and files whose current event lies in it, and every report or query of the schema.
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::GetFolderDocs(int32_t folder_id, Variant& list) {
  db::Query& q = statements_.folders.QGetFolderDocs;
  q.SetVariable("FOLDER_ID", folder_id);
  return ListFolderStep("GetFolderDocs", q, list);
}

int32_t TKernel::GetAllDocs(int32_t kind, Variant& list) {
  FolderStatements& s = statements_.folders;
  if (kind == 2) return ListFolderStep("GetAllDocs", s.QGetReports, list);
  if (kind == 3) return ListFolderStep("GetAllDocs", s.QGetQueries, list);
  if (!Registered()) return kSqlEof;
  // Any other kind: an empty list of the folder-document columns.
  list = core::TAnyArray::CreateTyped({core::akInteger, core::akInteger, core::akString,
                                       core::akString, core::akString, core::akString},
                                      core::NullAware::kOn)
             .SaveToVariant(true);
  return kOk;
}

int32_t TKernel::GetFolderDocList(int32_t folder_id, Variant& list) {
  db::Query& q = statements_.folders.QGetFolderDocList;
  q.SetVariable("FOLDER_ID", folder_id);
  return ListFolderStep("GetFolderDocList", q, list);
}

}  // namespace talvex::kernel
