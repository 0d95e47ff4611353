// The statuses documents of a kind may take, their password protection and colours, and the
// rebuilding of a kind's tree.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"

namespace talvex::docformz {

int32_t TDocFormz::DocPInsertEvent(int32_t type_id, int32_t event_id) {
  return Operation({.message = "751. SQL ошибка при добавлении события документа : ",
                    .rollback = true, .handle = true},
                   [&] {
                     db::Query& q = statements_.kinds.qDocPInsertEvent;
                     q.SetVariable("EVENT_ID", event_id);
                     q.SetVariable("TYPE_ID", type_id);
                     q.Execute();
                     q.GetSession()->Commit();
                     Audit("Events. Добавлено событие " + std::to_string(event_id), type_id);
                     return kOk;
                   });
}

int32_t TDocFormz::DocPDeleteEvent(int32_t type_id, int32_t event_id) {
  return Operation({.message = "752. SQL ошибка при удалении события документа : ",
                    .handle = true},
                   [&] {
                     db::Query& q = statements_.kinds.qDocPDeleteEvent;
                     q.SetVariable("EVENT_ID", event_id);
                     q.SetVariable("TYPE_ID", type_id);
                     q.Execute();
                     q.GetSession()->Commit();
                     Audit("Events. Удалено событие " + std::to_string(event_id), type_id);
                     return kOk;
                   });
}

int32_t TDocFormz::DocPInsertBasicEvents(int32_t dockind_id) {
  return Operation(
      {.message = "760. SQL ошибка при добавлении стандартных событий документа : "}, [&] {
        db::Query& q = statements_.kinds.qDocPInsertBasicEvents;
        q.SetVariable("DOCKIND_ID", dockind_id);
        q.Execute();
        q.GetSession()->Commit();
        return kOk;
      });
}

int32_t TDocFormz::DocPGetProtectedList(int32_t type_id, Variant& list) {
  return Operation(
      {.message = "768. SQL ошибка при получении списка защищенных паролем статусов : "}, [&] {
        db::Query& q = statements_.kinds.QDocPGetProtectedList;
        q.SetVariable("TYPE_ID", type_id);
        core::QueryToAnyArray(q, {core::akInteger, core::akInteger, core::akString}, list);
        q.Close();
        return kOk;
      });
}

int32_t TDocFormz::DocPUpdateProtected(int32_t type_id, int32_t event_id,
                                       int32_t protect_event) {
  return Operation({.message = "751. SQL ошибка при добавлении события документа : ",
                    .rollback = true, .handle = true},
                   [&] {
                     db::Query& q = statements_.kinds.qDocPUpdateProtectedEvent;
                     q.SetVariable("PROTECT_EVENT", protect_event);
                     q.SetVariable("EVENT_ID", event_id);
                     q.SetVariable("TYPE_ID", type_id);
                     q.Execute();
                     q.GetSession()->Commit();
                     return kOk;
                   });
}

int32_t TDocFormz::RebuldTree(int32_t dockind_id) {
  if (!Registered()) return kSqlEof;
  try {
    return PkgProperties->RebuildTree(dockind_id);
  } catch (const std::exception& e) {
    core::LogMessage(std::string("Ошибка при перестройки дерева  : ") + e.what(), '?');
    return kSqlError;
  }
}

}  // namespace talvex::docformz
