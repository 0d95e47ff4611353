// A formalized document's status and the statuses the user may give it.
#include <exception>
#include <optional>
#include <string>

#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"
#include "server/forms/document_statuses.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
int32_t TKernel::DocFGetStatus(int32_t document_id, int32_t& status_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    // status_id is set only on success, so the caller's value survives a failure.
    status_id = forms::GetStatus(Documents(), document_id);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("782. SQL ошибка при получении текущего статуса документа : ") +
                      e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFGetStatusList(int32_t document_id, int32_t dockind_id,
                                   int32_t current_status_id, Variant& list) {
  // The list is emptied first; on success the result is StatusList's own code, which need not be
  // kOk.
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    return forms::StatusList(Documents(), document_id, dockind_id, current_status_id, list);
  } catch (const std::exception& e) {
    FUsrMgr->WriteLineFmtLog(FUserNum, std::to_string(FSid) + " %s DocFGetStatusList(%d) : %s",
                             {"795. SQL ошибка при получении списка статусов документа",
                              dockind_id, std::string(e.what())});
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFSetStatus(int32_t document_id, int32_t doceventkind_id, std::string& err,
                               int32_t top_document_id, char DoRun, int32_t session_num) {
  err.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  AcquireNumberedSession(session_num);  // a session that fails stays as it was; logged there
  // err starts as the generic text, so every path that does not succeed returns some message; it
  // is cleared only once SetStatus returns.
  err = "Системная ошибка при смене статуса";
  int32_t res = kSqlError;
  std::optional<std::string> failure;
  try {
    WriteUserProtocol("Установка статуса ...", true);
    // A negative event kind is only logged: no status is set, the result stays kSqlError and err
    // keeps the generic text.
    if (doceventkind_id < 0) {
      core::LogMessage(
          "783. SQL ошибка при установке статуса формализованного документа"
          "(неверный идентификатор статуса)!",
          '?');
    } else {
      forms::SetStatus(Documents(), document_id, doceventkind_id, CallStack, top_document_id,
                       DoRun != 0);
      res = kOk;
      err.clear();
      const std::string status = "doceventkind_id=" + std::to_string(doceventkind_id);
      FUsrMgr->LogUser(FUserNum, "Установлен статус документа", document_id,
                       documents_session_.get(), status);
      WriteUserProtocol("Установлен статус документа " + std::to_string(document_id) + " " +
                        status);
    }
  } catch (const std::exception& e) {
    // The session is released before the failure is reported, so the numbered session is freed on
    // this path too.
    failure = e.what();
  }
  AcquireNumberedSession(-1);
  if (failure) {
    res = kSqlError;
    // StatusErrorText turns the raw database text into what the client shows.
    err = forms::StatusErrorText(*failure);
    const std::string line =
        "783. SQL ошибка при установке статуса формализованного документа : " + *failure;
    core::LogMessage(line, '?');
    WriteUserProtocol(line);
  }
  // Written on every registered call, whether or not the status was set.
  WriteUserProtocol("Статус установлен");
  return res;
}

}  // namespace talvex::kernel
