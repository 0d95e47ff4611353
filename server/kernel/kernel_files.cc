// File documents: their lists, contents and names, document kinds and saved queries. The
// operations that take a session number run on the session it names (file_steps.h) and leave
// the current session where it is.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/call/call_scope.h"
#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/db/statement_set.h"
#include "server/archive/document_rows.h"
#include "server/archive/file_rows.h"
#include "server/core/sessions/numbered_sessions.h"
#include "server/core/tables/query_table.h"
#include "server/kernel/file_steps.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

using db::otInteger;

const db::StatementSet kFiles("files", {
    // A document's files: its children other than the main file ('::', '*'), formalized
    // documents ('/\') and saved queries ('?'), then the main file under a name of its own.
    {"FilesList",
     "select d.document_id, d.doc_name, coalesce(d.doc_descr, 'MAIN.doc') doc_descr,"
     "       get_vocab_value_by_valueid(get_vocab_id('DOC_CONTENTTYPE'), d.doc_content_type)"
     "         doc_content_type,"
     "       dbms_lob.getlength(d.doc_content) doc_size"
     "  from documents_tree d"
     " where d.parent = :PARENT and d.doc_name not in ('*', '::', '/\\', '?')"
     " union "
     "select d.document_id,"
     "       case d.doc_name when '::' then concat(p.doc_descr, '.doc') else 'MAIN.doc' end,"
     "       coalesce(d.doc_descr, 'MAIN.doc'),"
     "       get_vocab_value_by_valueid(get_vocab_id('DOC_CONTENTTYPE'), d.doc_content_type),"
     "       dbms_lob.getlength(d.doc_content)"
     "  from documents_tree d join documents_tree p on p.document_id = d.parent"
     " where d.parent = :PARENT and d.doc_name in ('*', '::')"
     " order by 1",
     {{"PARENT", otInteger}}},
    // The saved queries of a document kind the registered user may see: all of them for the
    // role 847, else those whose permissions name the user's role or the user.
    {"QueryList",
     "select d.document_id, d.doc_descr, d.doc_kind, get_query_permission(d.document_id) perm"
     "  from documents_tree d"
     " where d.parent = 0 and d.doc_name in ('?') and d.dockind_id = :DOCKIND_ID"
     "   and (documents.get_role_id() = 847"
     "        or exists (select 1 from doc_permissions p"
     "                    where p.document_id = d.document_id"
     "                      and (p.userrole_id = documents.get_role_id()"
     "                           or p.ct_item_id = documents.get_user_id())))"
     " order by d.document_id",
     {{"DOCKIND_ID", otInteger}}},
});

}  // namespace

std::shared_ptr<db::Session> TKernel::SessionByRbn(int32_t rbn) {
  return rbn < 0 ? FSession : core::NumberedSessionOf(FUserNum, FSchemaID, rbn);
}

namespace {

// The rows of kFiles' `entry`, its one integer variable set, into `list`: 0, or -202 with
// `list` untouched when there are none. Throws what the database throws.
int32_t ListRows(db::Session& session, const char* entry, const char* variable, int32_t value,
                 Variant& list) {
  db::Query q(&session);
  kFiles.Define(q, entry);
  q.SetVariable(variable, value);
  Variant rows;
  if (core::QueryToAnyArray(q, rows) == 0) return kSqlEof;
  list = std::move(rows);
  return kOk;
}

}  // namespace

int32_t TKernel::GetFilesList(int32_t parent, int32_t rbn, Variant& list) {
  return RunOperation(*this, "Error during GetFilesList : ", kSqlError, [&] {
    return ListRows(*SessionByRbn(rbn), "FilesList", "PARENT", parent, list);
  });
}

int32_t TKernel::GetQueryList(Variant& list, int32_t dockind_id) {
  return RunOperation(*this, "Error during GetQueryList : ", kSqlError, [&] {
    return ListRows(CurrentSession(), "QueryList", "DOCKIND_ID", dockind_id, list);
  });
}

int32_t TKernel::GetFileContent(int32_t ID, int32_t rbn, Variant& content) {
  return RunOperation(*this, "Error during GetFileContent : ", kSqlError, [&] {
    call::Charge held;
    std::optional<db::Bytes> bytes = archive::ReadFileContent(*SessionByRbn(rbn), ID, held);
    if (!bytes) return kSqlEof;
    content = Variant::ByteArray(std::move(*bytes));
    call::HoldUntilCallEnds(held);  // the reply carries them
    return kOk;
  });
}

int32_t TKernel::InsertFile(int32_t parent, const Variant& info, int32_t& ID, int32_t rbn) {
  return RunOperation(*this, "Error during InsertFile : ", kSqlError, [&] {
    ID = archive::InsertFileRow(*SessionByRbn(rbn), parent, NewFileFromInfo(info));
    if (rbn == -1) FSession->Commit();  // other numbers leave the insert to the client's commit
    return kOk;
  });
}

// The writers below commit the session "Kernel" whichever session ran their statement.

int32_t TKernel::UpdateFile(int32_t ID, const Variant& info, int32_t rbn) {
  return RunOperation(*this, "Error during UpdateFile : ", kSqlError, [&] {
    archive::UpdateFileRow(*SessionByRbn(rbn), ID, FileNamesFromInfo(info));
    FSession->Commit();
    return kOk;
  });
}

int32_t TKernel::UpdateFileContent(int32_t ID, const Variant& info, int32_t rbn) {
  return RunOperation(*this, "Error during UpdateFileContent : ", kSqlError, [&] {
    archive::UpdateFileContentRow(*SessionByRbn(rbn), ID, FileContentFromInfo(info));
    FSession->Commit();
    return kOk;
  });
}

int32_t TKernel::DeleteFile(int32_t ID, int32_t rbn) {
  return RunOperation(*this, "Error during DeleteFile : ", kSqlError, [&] {
    archive::DeleteFileRow(*SessionByRbn(rbn), ID);
    FSession->Commit();
    return kOk;
  });
}

int32_t TKernel::UpdateDocKind(int32_t doc_id, int32_t dockind_id) {
  return RunOperation(*this, "Error during UpdateDocKind : ", kSqlError, [&] {
    archive::UpdateDocKind(CurrentSession(), doc_id, dockind_id);
    FSession->Commit();
    return kOk;
  });
}

}  // namespace talvex::kernel
