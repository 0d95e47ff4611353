// Links between formalized documents: the property list on a numbered session, a document
// linked under its parent in a document tree, a copy of a document, the reference targets
// found by a text, and the formalized document that belongs to an ordinary one.
#include <exception>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/users/users_registry.h"
#include "server/forms/documents.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// A block, not a select: the access layer runs a lone query outside a transaction, and the
// copy must wait for the client's commit.
const db::StatementSet kDocumentLinks("document links", {
    {"CreateCopy",
     "begin :NEW_DOC_ID := create_copy(document_id$ => :DOCUMENT_ID$,"
     " except_prop_id_list$ => null); end;",
     {{"DOCUMENT_ID$", db::otInteger}, {"NEW_DOC_ID", db::otInteger}}},
});

}  // namespace

int32_t TKernel::DocFGetPropertiesRbnList(int32_t type_id, int32_t document_id, int32_t rbn,
                                          Variant& list) {
  return DocFGetPropertiesList(type_id, document_id, list, rbn);
}

int32_t TKernel::InsertParentLink(int32_t kind_id, int32_t doc_id, int32_t parent_id,
                                  int32_t rbn) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  int32_t rcode = kSqlError;
  AcquireNumberedSession(rbn);  // a session that fails stays as it was; logged there
  db::Session& session = CurrentSession();
  try {
    FUsrMgr->LogUser(FUserNum, "Создание ссылки на корень ...", doc_id, &session,
                     std::to_string(doc_id));
    db::Query& q = statements_.forms.qDocFInsertParentLink;
    q.SetVariable("KIND_ID", kind_id);
    q.SetVariable("DOC_ID", doc_id);
    q.SetVariable("PARENT_ID", parent_id);
    q.Execute();
    q.Close();
    FUsrMgr->LogUser(FUserNum, "Родительская ссылка создана", doc_id, &session,
                     std::to_string(kind_id));
    WriteUserProtocol("Ссылка создана " + std::to_string(doc_id));
    rcode = kOk;
  } catch (const std::exception& e) {
    // The client's main session, whichever session the link was written on.
    FSession->Rollback();
    WriteUserProtocol(
        std::string("775. SQL ошибка при добавлении документа в дерево документов : ") + e.what());
    FUsrMgr->LogUser(FUserNum, "Ошибка при создании родительской ссылки", doc_id, &session,
                     std::to_string(kind_id) + " > " + e.what());
  }
  AcquireNumberedSession(-1);
  return rcode;
}

int32_t TKernel::DocfCreateCopy(int32_t doc_id, int32_t rbn, int32_t& new_doc_id) {
  if (!Registered()) return kSqlEof;
  try {
    // A query of the call's own: the session manager's session is not entered in the
    // object's list, and nothing may keep pointing at it.
    const std::shared_ptr<db::Session> session = SessionByRbn(rbn);
    db::Query copy(session.get());
    kDocumentLinks.Define(copy, "CreateCopy");
    copy.SetVariable("DOCUMENT_ID$", doc_id);
    copy.Execute();
    new_doc_id = static_cast<int32_t>(copy.GetVariable("NEW_DOC_ID").AsInteger());
    return kOk;
  } catch (const std::exception& e) {
    FUsrMgr->LogUser(FUserNum, "Ошибка при создании копии документа", doc_id, FSession.get(),
                     e.what());
    WriteUserProtocol(std::string("Ошибка при создании копии документа : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFSearchLinkContext(int32_t source_id, int32_t propsource_id,
                                       const std::string& context, Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.forms.QGetRefListByContext;
  try {
    q.SetVariable("SOURCE_ID", source_id);
    q.SetVariable("PROPSOURCE_ID", propsource_id);
    q.SetVariable("CONTEXT", context);
    core::QueryToAnyArray(q, {core::akInteger, core::akString}, list);
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при поиске контекта в ссылочных полях  : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFGetDocumentID(int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    return forms::FormzDocumentID(statements_.documents.qDocFGetFormzDocumentID, doc_parent,
                                  doc_id, dockind_id);
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("776. SQL ошибка при чтении идентификатора документа : ") +
                      e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
