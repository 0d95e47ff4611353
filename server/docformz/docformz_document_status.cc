// A formalized document's status: its change with the object's calculation stack, the current
// and last status, the statuses the user may give it and the last changes of a list.
#include <exception>
#include <optional>
#include <string>

#include "server/core/log/log_file.h"
#include "server/core/packages/documents_package.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/document_statuses.h"

namespace talvex::docformz {

int32_t TDocFormz::DocFSetStatus(int32_t document_id, int32_t doceventkind_id, std::string& err,
                                 int32_t top_document_id, char DoRun, int32_t session_num) {
  err.clear();
  if (!Registered()) return kSqlEof;
  AcquireNumberedSession(session_num);  // a session that fails leaves the current one; written
  // What the client reads when the change fails; it stays after a success, when nobody reads it.
  err = "Системная ошибка при смене статуса";
  int32_t res = kSqlError;
  std::optional<std::string> failure;
  try {
    if (doceventkind_id < 0) {
      core::LogMessage(
          "783. SQL ошибка при установке статуса формализованного документа"
          "(неверный идентификатор статуса)!",
          '?');
    } else {
      forms::SetStatus(*DocumentsPkg, document_id, doceventkind_id, CallStack, top_document_id,
                       DoRun != 0);
      res = kOk;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  AcquireNumberedSession(-1);
  if (failure) {
    res = kSqlError;
    err = forms::StatusErrorText(*failure);
    const std::string line =
        "783. SQL ошибка при установке статуса формализованного документа : " + *failure;
    core::LogMessage(line, '?');
    WriteUserProtocol(line);
  }
  return res;
}

int32_t TDocFormz::DocFGetStatus(int32_t document_id, int32_t& status_id) {
  return Operation({.message = "782. SQL ошибка при получении текущего статуса документа : ",
                    .server_log = true,
                    .handle = true},
                   [&] {
                     status_id = forms::GetStatus(*DocumentsPkg, document_id);
                     return kOk;
                   });
}

int32_t TDocFormz::GetStatusFromPack(int32_t document_id) {
  if (!Registered()) return kSqlEof;
  return forms::GetStatus(*DocumentsPkg, document_id);
}

int32_t TDocFormz::DocFGetLastStatusEvent(int32_t document_id, int32_t& laststatus_id,
                                          int32_t& event_id, double& event_date) {
  return Operation(
      {.message = "806. SQL ошибка при получении списка реквизитов справочника ресурсов : "},
      [&] {
        const forms::LastStatusEvent last = forms::GetLastStatusEvent(*DocumentsPkg, document_id);
        laststatus_id = last.status;
        event_id = last.event_id;
        event_date = last.event_date;
        return kOk;
      });
}

int32_t TDocFormz::DocFGetStatusList(int32_t document_id, int32_t dockind_id,
                                     int32_t current_status_id, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  try {
    return forms::StatusList(*DocumentsPkg, document_id, dockind_id, current_status_id, list);
  } catch (const std::exception& e) {
    WriteFmtProtocol("%s DocFGetStatusList(%d) : %s",
                     {"795. SQL ошибка при получении списка статусов документа", dockind_id,
                      std::string(e.what())});
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TDocFormz::DocFGetModifiedDocumentsList(const Variant& doc_list, Variant& doc_info) {
  doc_info = Variant();
  return Operation(
      {.message = "808. SQL ошибка при получении информации об обновлении документов : "}, [&] {
        doc_info = forms::ModifiedDocuments(
            doc_list,
            [this](int32_t id, forms::LastStatusEvent& event) {
              return DocFGetLastStatusEvent(id, event.status, event.event_id, event.event_date);
            },
            [this](int32_t id) {
              WriteFmtProtocol(
                  "%s (получение информации об обновлении документа %d)",
                  {"808. SQL ошибка при получении информации об обновлении документов", id});
            });
        return kOk;
      });
}

}  // namespace talvex::docformz
