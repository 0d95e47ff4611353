// Creation of a formalized document: a new unsaved document of a kind with the status
// "created", linked under a parent document when one is given. Nothing is committed: the
// document stays in the client's transaction.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/users/users_registry.h"
#include "server/forms/documents.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DocFInsertDocument(int32_t dockind_id, int32_t& document_id, int32_t session_num,
                                    int32_t parent_id, int32_t parentprop_id,
                                    int32_t& status_id) {
  document_id = 0;
  status_id = 0;
  if (!Registered()) return kSqlEof;
  MarkActivity();
  AcquireNumberedSession(session_num);  // a session that fails stays as it was; logged there
  const std::string detail = std::to_string(dockind_id);
  db::Query& insert = statements_.documents.qDocFInsertDocument;
  db::Session* session = insert.GetSession();
  int32_t res = kSqlError;
  try {
    FUsrMgr->LogUser(FUserNum, "Создание документа ...", -1, session, detail);
    document_id = forms::InsertDocument(insert, dockind_id);
    FUsrMgr->LogUser(FUserNum, "Документ создан", document_id, session, detail);
    WriteUserProtocol("Документ создан " + std::to_string(document_id));

    // A failed status step is the answer: the document exists, without its status.
    std::string err;
    res = DocFSetStatus(document_id, FStatusCreated, err, document_id, 0, session_num);
    status_id = FStatusCreated;
    if (res == kSqlError) {
      WriteUserProtocol(
          "775. SQL ошибка при добавлении документа в дерево документов(установка статуса "
          "\"создан\") : " + err);
    }

    if (parent_id > 0) {
      AcquireNumberedSession(session_num);
      db::Query& link = statements_.values.qDocFInsertRefValue;
      link.Close();
      link.SetVariable("DOCUMENT_ID", parent_id);
      link.SetVariable("DOCPROP_ID", parentprop_id);
      link.SetVariable("DOC_PROP_VALUE", document_id);
      link.Execute();
      link.Close();
      const std::string linked = "Создана связь с документом " + std::to_string(parent_id);
      FUsrMgr->LogUser(FUserNum, linked, document_id, link.GetSession(), detail);
      WriteUserProtocol(linked + "-->" + std::to_string(document_id));
    }
  } catch (const std::exception& e) {
    try {
      FSession->Rollback();
    } catch (const std::exception&) {
      // The line below tells the failure that matters.
    }
    res = kSqlError;
    WriteUserProtocol(std::string("775. SQL ошибка при добавлении документа в дерево документов : ") +
                      e.what());
    FUsrMgr->LogUser(FUserNum, "Ошибка при создании документа", document_id, session,
                     detail + " > " + e.what());
  }
  AcquireNumberedSession(-1);
  return res;
}

}  // namespace talvex::kernel
