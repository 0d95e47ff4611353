// The per-status settings of a kind's properties (visibility, mandatory flag, script and the
// like in each status): saved whole through PKG_PROPERTIES, or read and applied row by row.
#include <array>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/row_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"

namespace talvex::docformz {
namespace {

// T_PROPEVENT_DOC's attributes, in the order of the settings' columns.
constexpr std::array<const char*, 9> kPropEventAttributes = {
    "DOCPROP_ID",      "DOCEVENTKIND_ID",   "DOCKIND_ID",   "DOCPROP_NOTNULL", "DOCPROP_VISIBLE",
    "DOCPROP_REPEAT",  "DOCPROP_RUNSCRIPT", "DOCPROP_RULE", "DOCPROP_UNIQUE"};
// The columns of a settings row applied one at a time, with their variables: the row's key
// (property, status, kind), then its mandatory flag, visibility and script.
constexpr std::array<const char*, 6> kSettingColumns = {
    "DOCPROP_ID", "DOCEVENTKIND_ID", "DOCKIND_ID", "DOCPROP_NOTNULL", "DOCPROP_VISIBLE",
    "DOCPROP_RUNSCRIPT"};
constexpr std::size_t kKeyColumns = 3;

constexpr char kSettingsUpdate[] = "Идет модификация событий документа ";

// Each row of `rows` through `q`, its first `columns` columns bound to their variables, each
// committed on the session `q` runs on.
void ApplyRows(db::Query& q, const core::TAnyArray& rows, std::size_t columns) {
  for (int32_t r = 0; r < rows.Count(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      q.SetVariable(kSettingColumns[c],
                    core::BindValue(rows.GetValue(r, static_cast<int32_t>(c))));
    }
    q.Execute();
    q.GetSession()->Commit();
  }
}

}  // namespace

void TDocFormz::DocPInsertPropEvents(const Variant& info, int32_t& res, std::string& emsg) {
  emsg.clear();
  res = -1;
  if (!Registered()) {
    res = kSqlEof;
    return;
  }
  db::Session& main = *MainSession();
  try {
    const core::TAnyArray rows = core::TAnyArray::CreateFromVariant(info, true, core::NullAware::kOn);
    db::ObjectValue events(main, "T_PROPEVENT_DOC_LIST");
    for (int32_t r = 0; r < rows.Count(); ++r) {
      db::ObjectValue& event = events.AppendObject();
      for (std::size_t c = 0; c < kPropEventAttributes.size(); ++c) {
        // An empty script goes as the empty text, which the database keeps as NULL.
        event.SetAttr(kPropEventAttributes[c],
                      core::BindValue(rows.GetValue(r, static_cast<int32_t>(c))));
      }
    }
    WriteUserProtocol(kSettingsUpdate, true);
    std::string message;
    res = PkgProperties->ChangeProperties(events, message);
    WriteUserProtocol(kSettingsUpdate);
    // The package's message goes to the protocol alone.
    if (res < 0) WriteUserProtocol("Обновление событий " + message);
    main.Commit();
  } catch (const std::exception& e) {
    try {
      main.Rollback();
    } catch (const std::exception&) {
      // The failure that led here is what the client hears of.
    }
    const std::string line = std::string("Обновление событий ") + e.what();
    WriteUserProtocol(line);
    core::LogMessage(line, '?');
    emsg = e.what();
    HandleSqlError(e.what());
    res = kSqlError;
  }
}

int32_t TDocFormz::DocFGetPropEventStatus(int32_t docprop_id, int32_t dockind_id,
                                          const Variant& docprop_runscript, Variant& list) {
  return Operation(
      {.message = "77774. SQL ошибка при получении списка событий для проперти : "}, [&] {
        db::Query& q = statements_.kinds.qDocFGetPropStatus;
        q.Close();
        q.SetVariable("DOCPROP_ID", docprop_id);
        q.SetVariable("DOCKIND_ID", dockind_id);
        // As the client sent it: a NULL matches no row.
        q.SetVariable("DOCPROP_RUNSCRIPT", core::BindValue(docprop_runscript));
        core::TAnyArray table = core::TAnyArray::CreateTyped(
            std::vector<uint8_t>(kSettingColumns.size(), core::akString), core::NullAware::kOn);
        for (q.Execute(); !q.Eof(); q.Next()) {
          const int32_t row = table.SetCount(table.Count() + 1) - 1;
          for (int c = 0; c + 1 < static_cast<int>(kSettingColumns.size()); ++c) {
            if (q.FieldIsNull(c)) throw std::runtime_error(q.FieldName(c) + " is NULL");
            table.SetValue(row, c, std::to_string(q.Field(c).AsInteger()));
          }
          const int script = static_cast<int>(kSettingColumns.size()) - 1;
          table.SetValue(row, script, q.Field(script).AsString());
        }
        q.Close();
        list = table.SaveToVariant(true);
        return kOk;
      });
}

int32_t TDocFormz::DocFSetPropEventStatus(const Variant& list, const Variant& list_del,
                                          const Variant& list_update) {
  return Operation(
      {.message = "77775. SQL ошибка при изменении списка событий для проперти : "}, [&] {
        const core::TAnyArray inserted =
            core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
        const core::TAnyArray deleted =
            core::TAnyArray::CreateFromVariant(list_del, true, core::NullAware::kOn);
        const core::TAnyArray updated =
            core::TAnyArray::CreateFromVariant(list_update, true, core::NullAware::kOn);
        // The rows done before a failure stay committed.
        ApplyRows(statements_.kinds.qDocFSetPropStatus_update, updated, kSettingColumns.size());
        ApplyRows(statements_.kinds.qDocFSetPropStatus_insert, inserted, kSettingColumns.size());
        ApplyRows(statements_.kinds.qDocFSetPropStatus_delete, deleted, kKeyColumns);
        return kOk;
      });
}

}  // namespace talvex::docformz
