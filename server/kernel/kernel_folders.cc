// The report folder tree: folders of kind 1 and above below the users' own top folders, and
// the documents put into them. Also the steps the folder operations share.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/query_table.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// Gives, for example, "Error during InsertFolder : " followed by the exception's own text; the
// folder operations in this file that report a failure build their line this way.
std::string FailureLine(const char* operation, const std::exception& e) {
  return std::string("Error during ") + operation + " : " + e.what();
}

}  // namespace

// Failure lines go to the current user's entry in the users registry through SQLUser, not to the
// server log.
void TKernel::WriteFolderFailure(const std::string& text) {
  FUsrMgr->SQLUser(FUserNum, text, -1, false);
}

// An unregistered caller gets kSqlEof and the query is not run. Only std::exception is caught: it
// becomes a logged line and kSqlError.
int32_t TKernel::RunFolderStep(const char* operation, db::Query& query) {
  if (!Registered()) return kSqlEof;
  try {
    RunAndCommit(query);
    return kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(FailureLine(operation, e));
    return kSqlError;
  }
}

// For steps that need the session itself rather than one query: the commit follows only when work
// returns normally, so a throw from work skips the commit and is reported the same way as in
// RunFolderStep.
int32_t TKernel::RunFolderWork(const char* operation,
                               const std::function<void(db::Session&)>& work) {
  if (!Registered()) return kSqlEof;
  try {
    db::Session& session = CurrentSession();
    work(session);
    session.Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(FailureLine(operation, e));
    return kSqlError;
  }
}

// An empty kinds lets QueryToAnyArray choose the column types; otherwise the given ones are used.
// rows, when not null, gets the row count only on success and is left untouched on failure or when
// unregistered.
int32_t TKernel::ListFolderStep(const char* operation, db::Query& query, Variant& list,
                                const std::vector<uint8_t>& kinds, int32_t* rows) {
  if (!Registered()) return kSqlEof;
  try {
    const int32_t count = kinds.empty() ? core::QueryToAnyArray(query, list)
                                        : core::QueryToAnyArray(query, kinds, list);
    query.Close();
    if (rows != nullptr) *rows = count;
    return kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(FailureLine(operation, e));
    return kSqlError;
  }
}

// A negative parent asks for the top level, e.g. -1 runs QDocRGetRoots with nothing bound; 0 and
// above bind PARENT, so 0 is looked up as an ordinary parent id.
int32_t TKernel::GetFoldersLevel(int32_t parent_id, Variant& list) {
  FolderStatements& s = statements_.folders;
  if (parent_id < 0) return ListFolderStep("GetFoldersLevel", s.QDocRGetRoots, list);
  s.QGetFoldersLevel.SetVariable("PARENT", parent_id);
  return ListFolderStep("GetFoldersLevel", s.QGetFoldersLevel, list);
}

int32_t TKernel::InsertFolder(int32_t parent, const std::string& descr, int32_t& ID) {
  FolderStatements& s = statements_.folders;
  // Parent 0 or below: right under the user's own top folder.
  db::Query& q = parent > 0 ? s.QInsertFolder : s.QDocRInsertRoot;
  if (parent > 0) q.SetVariable("PARENT", parent);
  q.SetVariable("DOCFOLDER_NAME", descr);
  const int32_t res = RunFolderStep("InsertFolder", q);
  // ID is the DOCFOLDER_ID the insert leaves in its out variable, read only on kOk; on any other
  // result the caller's ID stays as it was.
  if (res == kOk) ID = static_cast<int32_t>(q.GetVariable("DOCFOLDER_ID").AsInteger());
  return res;
}

int32_t TKernel::UpdateFolder(int32_t ID, const std::string& FolderName) {
  db::Query& q = statements_.folders.QUpdateFolder;
  q.SetVariable("DOCFOLDER_NAME", FolderName);
  q.SetVariable("DOCFOLDER_ID", ID);
  return RunFolderStep("UpdateFolder", q);
}

int32_t TKernel::UpdateFolderParent(int32_t ID, int32_t parent) {
  db::Query& q = statements_.folders.QUpdateFolderParent;
  q.SetVariable("PARENT_ID", parent);
  q.SetVariable("DOCFOLDER_ID", ID);
  return RunFolderStep("UpdateFolderParent", q);
}

// Deletion goes through the documents package rather than one statement, so it commits FSession
// itself instead of using RunFolderStep.
int32_t TKernel::DeleteFolder(int32_t ID) {
  if (!Registered()) return kSqlEof;
  try {
    Documents().DeleteFolder(ID);
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteFolderFailure(FailureLine("DeleteFolder", e));
    return kSqlError;
  }
}

int32_t TKernel::AttachFolder(int32_t doc_id, int32_t folder_id) {
  return RunPlacement("AttachFolder", statements_.folders.QAtachFolder, doc_id, folder_id);
}

int32_t TKernel::DetachFolder(int32_t doc_id, int32_t folder_id) {
  return RunPlacement("DetachFolder", statements_.folders.QDetachFolder, doc_id, folder_id);
}

// Attach and detach differ only in the statement: both bind the folder and document ids, then run
// and commit like any folder step.
int32_t TKernel::RunPlacement(const char* operation, db::Query& query, int32_t doc_id,
                              int32_t folder_id) {
  query.SetVariable("DOCFOLDER_ID", folder_id);
  query.SetVariable("DOCUMENT_ID", doc_id);
  return RunFolderStep(operation, query);
}

}  // namespace talvex::kernel
