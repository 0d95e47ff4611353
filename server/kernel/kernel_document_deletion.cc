// Deletion of formalized documents: one document through DOCUMENTS, or a batch of documents
// that were never saved.
#include <exception>
#include <optional>
#include <string>

#include "server/core/packages/documents_package.h"
#include "server/core/users/users_registry.h"
#include "server/forms/documents.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// What the client shows of a failure: the text before the database's call stack.
std::string DeletionErrorText(int32_t document_id, const std::string& error) {
  return std::to_string(document_id) + ": " + error.substr(0, error.find("ORA-06512"));
}

}  // namespace

int32_t TKernel::UserRoleId() { return FUsrMgr->GetUserRoleId(FUserNum); }

// Returns kSqlEof for an unregistered client, kOk when the deletion ran, and kSqlError on any
// exception, with errmess then holding the shortened text; errmess is cleared before the
// registration check.
int32_t TKernel::DocFDeleteDocument(int32_t document_id, const Variant& document_id_list,
                                    char immediate, int32_t session_num, std::string& errmess,
                                    char sysuser) {
  errmess.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // A session number that is not found is only written to the protocol; the deletion still goes
  // ahead on whichever session is current.
  if (!AcquireNumberedSession(session_num)) {
    WriteUserProtocol("Не найдена сессия " + std::to_string(session_num));
  }
  int32_t res = kSqlError;
  std::optional<std::string> failure;
  try {
    // document_id_list is read only on this path; a positive document_id ignores it.
    if (document_id < 1) {
      // Unsaved documents the client let go of; an empty list deletes nothing.
      forms::DeleteNeverSaved(statements_.documents.qDeleteDocumentsNoSaved, document_id_list);
    } else {
      bool system_access = false;
      // Deletion without rights checks is granted only to kAdministratorsRole; for any other role
      // the request falls back to checked deletion.
      if (sysuser != 0) {
        system_access = UserRoleId() == kAdministratorsRole;
        if (!system_access) {
          WriteUserProtocol("Системный доступ без проверки прав не разрешен: права проверяются");
        }
      }
      FUsrMgr->LogUser(FUserNum, "Удаление документа...", document_id, documents_session_.get(),
                       "");
      Documents().DocfDelete2(document_id, immediate != 0, system_access, CallStack, true, false);
      WriteFmtProtocol("Удален документ: %d Системный доступ(без проверки прав):", {document_id});
      FUsrMgr->LogUser(FUserNum, "Документ удален", document_id, documents_session_.get(), "");
    }
    res = kOk;
  } catch (const std::exception& e) {
    // Only the text is kept, so the protocol line, errmess and HandleSqlError all work from the
    // same message outside the handler.
    failure = e.what();
  }
  if (failure) {
    WriteFmtProtocol("%s DocFDeleteDocument(%d, %d) : %s",
                     {"794. SQL ошибка при удалении документа", document_id,
                      static_cast<int32_t>(immediate), *failure});
    errmess = DeletionErrorText(document_id, *failure);
    HandleSqlError(*failure);
  }
  // Runs on success and on failure alike, so the numbered session is let go either way.
  AcquireNumberedSession(-1);
  return res;
}

}  // namespace talvex::kernel
