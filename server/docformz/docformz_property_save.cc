// A kind's whole edited property list saved in one call, through the single-property
// operations in a fixed order: deletions, display orders moved out of the way, inserts and
// updates, then the per-status settings. Each step commits its own work; the first negative
// status ends the save with that status, and what was committed before stays.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/row_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/docformz/property_tables.h"

namespace talvex::docformz {
namespace {

namespace tables = property_tables;

// The saved list's columns (`info`): the property's id (-1 for a new one), its columns as the
// update takes them, its per-status settings, and the 'Doc_RefKind' root entry of a new
// reference property (0 for none).
constexpr int32_t kId = 0;
constexpr int32_t kDescr = 3;
constexpr int32_t kKind = 5;
constexpr int32_t kObject = 9;
constexpr int32_t kRepeat = 10;
constexpr int32_t kShowOrder = 18;
constexpr int32_t kSettings = 19;
constexpr int32_t kRefEntry = 20;
constexpr int32_t kNewProperty = -1;
// The columns of a row that make the update's input, in its order.
constexpr int32_t kUpdateColumns[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                      12, 13, 14, 15, 16, 17, 18, 21, 22, 23};
// The per-status settings' columns: status, visibility, mandatory flag, script, rule,
// uniqueness.
constexpr int32_t kSettingStatus = 0;
constexpr int32_t kSettingVisible = 1;
constexpr int32_t kSettingNotNull = 2;
constexpr int32_t kSettingScript = 3;
constexpr int32_t kSettingRule = 4;
constexpr int32_t kSettingUnique = 5;
// The per-status settings as PKG_PROPERTIES takes them (T_PROPEVENT_DOC's attributes).
const std::vector<uint8_t> kPropEvents = {core::akInteger, core::akInteger, core::akInteger,
                                          core::akInteger, core::akInteger, core::akInteger,
                                          core::akString,  core::akInteger, core::akInteger};

int32_t IntCell(const core::TAnyArray& table, int32_t row, int32_t col) {
  return table.GetValue(row, col).ToInt32();
}

// The insert's input of a new property: its kind, object and reference entry; the rest as a
// new property starts (visible), to be set by the update that follows.
Variant NewPropertyInput(const core::TAnyArray& info, int32_t row) {
  core::TAnyArray input = core::TAnyArray::CreateTyped(tables::kInsert, core::NullAware::kOn);
  input.AddRow({0, 0, "", "", IntCell(info, row, kKind), 1, 0, 0,
                VarToStr(info.GetValue(row, kObject)), 0, 0, "", 0, 0, "", "", 0,
                IntCell(info, row, kRefEntry)});
  return input.SaveToVariant(false);
}

Variant UpdateInput(const core::TAnyArray& info, int32_t row) {
  core::TAnyArray input = core::TAnyArray::CreateTyped(tables::kUpdate, core::NullAware::kOn);
  input.SetCount(1);
  for (int32_t col = 0; col < static_cast<int32_t>(std::size(kUpdateColumns)); ++col) {
    input.SetValue(0, col, info.GetValue(row, kUpdateColumns[col]));
  }
  return input.SaveToVariant(false);
}

// An id written in decimal is digits alone, no sign: a row of any other negative id is
// neither inserted nor updated.
bool IsPropertyId(int32_t id) { return id >= 0; }

}  // namespace

void TDocFormz::DocPInsertProperties(int32_t type_id, const Variant& info,
                                     const Variant& info_del, std::string& errmess,
                                     int32_t& res) {
  res = kOk;
  errmess.clear();
  if (!Registered()) {
    res = kSqlEof;
    return;
  }
  try {
    const core::TAnyArray deleted =
        core::TAnyArray::CreateFromVariant(info_del, true, core::NullAware::kOn);
    core::TAnyArray rows = core::TAnyArray::CreateFromVariant(info, true, core::NullAware::kOn);

    for (int32_t r = 0; r < deleted.Count(); ++r) {
      const int32_t id = IntCell(deleted, r, 0);
      res = DocPDeleteProperty(id, type_id, errmess);
      if (res < 0) return;
      Audit("Properties. Удаление реквизита " + std::to_string(id), type_id);
    }
    if (rows.Count() == 0) return;

    // Orders from the first row's on move past the kind's largest, so that the updates below
    // find their orders free; the next step's commit covers it.
    db::Query& push = statements_.kinds.qDocPPushShowOrders;
    push.SetVariable("DOCKIND_ID", type_id);
    push.SetVariable("MIN_SHOWORDER", core::BindValue(rows.GetValue(0, kShowOrder)));
    const std::string push_line =
        "Идет перестроение порядка реквизитов для типа  " + std::to_string(type_id);
    WriteUserProtocol(push_line, true);
    push.Execute();
    WriteUserProtocol(push_line);

    for (int32_t r = 0; r < rows.Count(); ++r) {
      std::string message;
      if (IntCell(rows, r, kId) == kNewProperty) {
        int32_t prop_id = 0, show_order = 0;
        std::string prop_name;
        res = DocPInsertProperty(type_id, NewPropertyInput(rows, r), prop_id, show_order,
                                 prop_name, message);
        errmess += message;
        if (res < 0) return;
        rows.SetValue(r, kId, prop_id);
        if (VarToStr(rows.GetValue(r, kDescr)).empty()) rows.SetValue(r, kDescr, prop_name);
        const int32_t entry = IntCell(rows, r, kRefEntry);
        if (entry != 0) {
          // The new reference property's 'Doc_RefKind' root entry is named by its id.
          db::Query& name = statements_.kinds.qDocPUpdateVocName;
          name.SetVariable("NAME", std::to_string(prop_id));
          name.SetVariable("VALUE_ID", entry);
          const std::string line = "Идет модификация ссылочного реквизита " +
                                   std::to_string(prop_id);
          WriteUserProtocol(line, true);
          name.Execute();
          WriteUserProtocol(line);
        }
      }
      const int32_t id = IntCell(rows, r, kId);
      if (IsPropertyId(id)) {
        res = DocPUpdateProperty(id, type_id, UpdateInput(rows, r), message);
        errmess += message;
        if (res < 0) return;
        Audit("Properties. Изменение реквизита " + std::to_string(id), type_id);
      }
    }

    core::TAnyArray events = core::TAnyArray::CreateTyped(kPropEvents, core::NullAware::kOn);
    for (int32_t r = 0; r < rows.Count(); ++r) {
      core::TAnyArray& settings = rows.GetNested(r, kSettings);
      for (int32_t s = 0; s < settings.Count(); ++s) {
        events.AddRow({rows.GetValue(r, kId), settings.GetValue(s, kSettingStatus), type_id,
                       settings.GetValue(s, kSettingNotNull),
                       settings.GetValue(s, kSettingVisible), rows.GetValue(r, kRepeat),
                       settings.GetValue(s, kSettingScript), settings.GetValue(s, kSettingRule),
                       settings.GetValue(s, kSettingUnique)});
      }
    }
    if (events.Count() > 0) {
      errmess.clear();
      DocPInsertPropEvents(events.SaveToVariant(true), res, errmess);
      if (res < 0) return;
      Audit("Properties. Добавление реквизита ...", type_id);
    }
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(std::string("809. SQL ошибка при изменении реквизитов документа : ") +
                      e.what());
    errmess += std::string(" ") + e.what();
  }
}

}  // namespace talvex::docformz
