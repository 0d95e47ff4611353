// File documents: their lists, contents and names, document kinds and saved queries. The
// operations that take a session number run on the session it names (file_steps.h) and leave
// the current session where it is.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/db/query.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/tables/query_table.h"
#include "server/kernel/file_steps.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// A document's files: its children other than the main file ('::', '*'), formalized
// documents ('/\') and saved queries ('?'), then the main file under a name of its own.
constexpr char kFilesList[] =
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
    " order by 1";

// The saved queries of a document kind the registered user may see: all of them for the
// role 847, else those whose permissions name the user's role or the user.
constexpr char kQueryList[] =
    "select d.document_id, d.doc_descr, d.doc_kind, get_query_permission(d.document_id) perm"
    "  from documents_tree d"
    " where d.parent = 0 and d.doc_name in ('?') and d.dockind_id = :DOCKIND_ID"
    "   and (documents.get_role_id() = 847"
    "        or exists (select 1 from doc_permissions p"
    "                    where p.document_id = d.document_id"
    "                      and (p.userrole_id = documents.get_role_id()"
    "                           or p.ct_item_id = documents.get_user_id())))"
    " order by d.document_id";

constexpr char kUpdateDocKind[] =
    "update documents_tree set dockind_id = :DOCKIND_ID WHERE document_id = :DOCUMENT_ID";

}  // namespace

std::shared_ptr<db::Session> TKernel::SessionByRbn(int32_t rbn) {
  if (rbn < 0) return FSession;
  std::shared_ptr<db::Session> session =
      Sessions().GetSession(FUserNum, "DocFormz" + std::to_string(rbn), FSchemaID);
  if (session == nullptr) throw std::runtime_error("Сессия DocFormz" + std::to_string(rbn) + " не получена");
  return session;
}

db::Session& TKernel::CurrentSession() {
  return documents_session_ != nullptr ? *documents_session_ : *FSession;
}

namespace {

// A list of `sql`'s rows with one integer variable: 0, -202 with `list` untouched when there
// are none, -201 after a failure (written into the protocol as `operation`'s).
int32_t ListRows(TKernel& kernel, db::Session& session, const char* sql, const char* variable,
                 int32_t value, Variant& list, const char* operation) {
  try {
    db::Query q(&session);
    q.SetSQL(sql);
    q.DeclareVariable(variable, db::otInteger);
    q.SetVariable(variable, value);
    Variant rows;
    if (core::QueryToAnyArray(q, rows) == 0) return kSqlEof;
    list = std::move(rows);
    return kOk;
  } catch (const std::exception& e) {
    kernel.WriteUserProtocol(std::string("Error during ") + operation + " : " + e.what());
    return kSqlError;
  }
}

}  // namespace

int32_t TKernel::GetFilesList(int32_t parent, int32_t rbn, Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    return ListRows(*this, *SessionByRbn(rbn), kFilesList, "PARENT", parent, list, "GetFilesList");
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during GetFilesList : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::GetQueryList(Variant& list, int32_t dockind_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return ListRows(*this, CurrentSession(), kQueryList, "DOCKIND_ID", dockind_id, list,
                       "GetQueryList");
}

int32_t TKernel::GetFileContent(int32_t ID, int32_t rbn, Variant& content) {
  if (!Registered() || FUserId <= 0) return kSqlEof;
  MarkActivity();
  try {
    std::optional<db::Bytes> bytes = ReadFileContent(*SessionByRbn(rbn), ID);
    if (!bytes) return kSqlEof;
    content = Variant::ByteArray(std::move(*bytes));
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during GetFileContent : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::InsertFile(int32_t parent, const Variant& info, int32_t& ID, int32_t rbn) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    ID = InsertFileRow(*SessionByRbn(rbn), parent, NewFile::FromInfo(info));
    if (rbn == -1) FSession->Commit();  // other numbers leave the insert to the client's commit
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during InsertFile : ") + e.what());
    return kSqlError;
  }
}

// The writers below commit the session "Kernel" whichever session ran their statement.

int32_t TKernel::UpdateFile(int32_t ID, const Variant& info, int32_t rbn) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    UpdateFileRow(*SessionByRbn(rbn), ID, FileNames::FromInfo(info));
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during UpdateFile : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::UpdateFileContent(int32_t ID, const Variant& info, int32_t rbn) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    UpdateFileContentRow(*SessionByRbn(rbn), ID, FileContent::FromInfo(info));
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during UpdateFileContent : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::DeleteFile(int32_t ID, int32_t rbn) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    DeleteFileRow(*SessionByRbn(rbn), ID);
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during DeleteFile : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::UpdateDocKind(int32_t doc_id, int32_t dockind_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    db::Query q(&CurrentSession());
    q.SetSQL(kUpdateDocKind);
    q.DeclareVariable("DOCKIND_ID", db::otInteger);
    q.DeclareVariable("DOCUMENT_ID", db::otInteger);
    q.SetVariable("DOCKIND_ID", dockind_id);
    q.SetVariable("DOCUMENT_ID", doc_id);
    q.Execute();
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during UpdateDocKind : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
