// A formalized document's status and the statuses the user may give it.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// The part of a status change's error meant for the user: the text after its first "*", up
// to a second "*" when one follows; the whole text when it holds none.
std::string StatusErrorText(const std::string& message) {
  const size_t first = message.find('*');
  if (first == std::string::npos) return message;
  const size_t second = message.find('*', first + 1);
  return message.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                : second - first - 1);
}

}  // namespace

int32_t TKernel::DocFGetStatus(int32_t document_id, int32_t& status_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    int docevent_id = 0;
    status_id = static_cast<int32_t>(Documents().DocfGetStatus(document_id, docevent_id).AsInteger());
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
  list = Variant();
  if (!Registered()) return kSqlEof;
  try {
    std::unique_ptr<db::Query> statuses =
        Documents().DocfGetDocumentStatuses2(document_id, dockind_id, current_status_id);
    MarkActivity();
    statuses->Execute();
    if (statuses->Eof()) return kSqlEof;
    core::TAnyArray table = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akString, core::akString, core::akByte, core::akByte},
        core::NullAware::kOn);
    for (; !statuses->Eof(); statuses->Next()) {
      table.AddRow({static_cast<int32_t>(statuses->Field(0).AsInteger()),
                    statuses->Field(1).AsString(), statuses->Field(2).AsString(),
                    static_cast<int32_t>(statuses->Field(3).AsInteger() & 0xFF),
                    static_cast<int32_t>(statuses->Field(4).AsInteger() & 0xFF)});
    }
    list = table.SaveToVariant(true);
    return kOk;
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
  err = "Системная ошибка при смене статуса";
  int32_t res = kSqlError;
  std::optional<std::string> failure;
  try {
    WriteUserProtocol("Установка статуса ...", true);
    if (doceventkind_id < 0) {
      core::LogMessage(
          "783. SQL ошибка при установке статуса формализованного документа"
          "(неверный идентификатор статуса)!",
          '?');
    } else {
      int result = 0;  // the package's own outcome; a failure raises
      Documents().DocfSetStatus2(document_id, doceventkind_id, result, CallStack, true, 1, false,
                                 top_document_id, DoRun != 0);
      res = kOk;
      err.clear();
      const std::string status = "doceventkind_id=" + std::to_string(doceventkind_id);
      FUsrMgr->LogUser(FUserNum, "Установлен статус документа", document_id,
                       documents_session_.get(), status);
      WriteUserProtocol("Установлен статус документа " + std::to_string(document_id) + " " +
                        status);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  AcquireNumberedSession(-1);
  if (failure) {
    res = kSqlError;
    err = StatusErrorText(*failure);
    const std::string line =
        "783. SQL ошибка при установке статуса формализованного документа : " + *failure;
    core::LogMessage(line, '?');
    WriteUserProtocol(line);
  }
  WriteUserProtocol("Статус установлен");
  return res;
}

}  // namespace talvex::kernel
