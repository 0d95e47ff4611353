// The display-name rule of a document kind: which properties compose a document's name, with
// what around them. Saved whole through PKG_PROPERTIES.CHANGE_KINDNAMES on the main session;
// deleted there too, so that the save that follows commits the deletion and never waits on
// its row locks.
#include <exception>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/tables/row_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"

namespace talvex::docformz {
namespace {

// The rule's columns: property, prefix, suffix, count (above 0, or none), whether a property
// without a value shows, and the text it shows then.
const std::vector<uint8_t> kRuleKinds = {core::akInteger, core::akString,  core::akString,
                                         core::akInteger, core::akByte, core::akString};
// T_DOCKINDNAME's attributes, in the rule's column order.
constexpr const char* kRuleAttributes[] = {"DOCPROP_ID",  "NAME_PREFIX", "NAME_SUFFIX",
                                           "MULTI_COUNT", "SHOW_NULL",   "NULL_VALUE"};
constexpr int32_t kMultiCount = 3;

// Statements on the main session whatever the object's current session is.
const db::StatementSet kMainSessionStatements("docformz main session", {
    {"qDocPDeleteDisplayInfo", "delete from doc_kind_name where dockind_id = :DOCKIND_ID",
     {{"DOCKIND_ID", db::otInteger}}},
});

}  // namespace

int32_t TDocFormz::DocPGetDisplayInfo(int32_t dockind_id, Variant& list) {
  return Operation(
      {.message = "77773. SQL ошибка при получении списка наименований для типа документа : "},
      [&] {
        db::Query& q = statements_.kinds.qDocPGetDisplayInfo;
        q.SetVariable("DOCKIND_ID", dockind_id);
        Variant rows;
        const int32_t count = core::QueryToAnyArray(q, kRuleKinds, rows);
        q.Close();
        if (count == 0) return kSqlEof;
        list = rows;
        return kOk;
      });
}

int32_t TDocFormz::DocPInsertDisplayInfo(int32_t dockind_id, const Variant& list) {
  if (!Registered()) return kSqlEof;
  db::Session& main = *MainSession();
  const std::string kind = std::to_string(dockind_id);
  bool started = false;
  int32_t res = kSqlError;
  try {
    db::ObjectValue names(main, "T_DOCKINDNAME_LIST");
    const core::TAnyArray rows = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    const std::string line = kind + ":Идет перестройка наименований";
    WriteUserProtocol(line, true);
    started = true;
    for (int32_t r = 0; r < rows.Count(); ++r) {
      // A new element each row: a row without a count never takes the one before's.
      db::ObjectValue& name = names.AppendObject();
      for (int32_t c = 0; c < static_cast<int32_t>(std::size(kRuleAttributes)); ++c) {
        const db::Value value = core::BindValue(rows.GetValue(r, c));
        if (c == kMultiCount && value.AsInteger() <= 0) continue;
        name.SetAttr(kRuleAttributes[c], value);
      }
    }
    std::string message;
    const int changed = PkgProperties->ChangeKindnames(names, message);
    WriteUserProtocol(line);
    if (changed >= 0) {
      main.Commit();
      res = kOk;
    } else {
      WriteUserProtocol("Обновление событий " + message);
      main.Rollback();
      res = changed;  // the package's refusal, negative as callers expect
    }
  } catch (const std::exception& e) {
    try {
      main.Rollback();
    } catch (const std::exception&) {
      // The failure that led here is what the client hears of.
    }
    WriteUserProtocol(
        std::string("77772. SQL ошибка при добавлении наименования для типа документа : ") +
        e.what());
    res = kSqlError;
  }
  if (started) WriteUserProtocol(kind + ":Наименования документов перестроены!");
  return res;
}

int32_t TDocFormz::DocPDeleteDisplayInfo(int32_t dockind_id) {
  return Operation(
      {.message = "779. SQL ошибка при удалении информации о построении наименования документа : ",
       .server_log = true, .handle = true},
      [&] {
        WriteUserProtocol(
            "Идет перестроение правила наименования для " + std::to_string(dockind_id), true);
        db::Query q(MainSession().get());
        kMainSessionStatements.Define(q, "qDocPDeleteDisplayInfo");
        q.SetVariable("DOCKIND_ID", dockind_id);
        q.Execute();  // left for the next commit of the main session
        WriteUserProtocol("Обработано " + std::to_string(dockind_id));
        return kOk;
      });
}

}  // namespace talvex::docformz
