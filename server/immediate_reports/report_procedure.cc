#include "server/immediate_reports/report_procedure.h"

#include <exception>
#include <stdexcept>

#include "platform/db/query.h"
#include "server/core/packages/types_criteries.h"
#include "server/core/tables/any_array.h"
#include "server/immediate_reports/criteria_block.h"

namespace talvex::immediate_reports {
namespace {

int32_t Cell(const db::ObjectValue& item, const char* name) {
  return item.AttrIsNull(name) ? 0 : static_cast<int32_t>(item.Attr(name).AsInteger());
}

}  // namespace

Variant RefreshListTable(const std::string& procedure, const std::string& emsg,
                         const db::ObjectValue& refresh) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akString, core::akString, core::akString, core::akInteger, core::akNested,
       core::akNested},
      core::NullAware::kOn);
  const int32_t row = table.AddRow({procedure, std::string(), emsg, 0, 0, 0});
  core::TAnyArray& documents = table.GetNested(row, 4);
  documents.SetTypes({core::akInteger, core::akInteger});
  if (!refresh.IsNull()) {
    for (int i = 0; i < refresh.ElementCount(); ++i) {
      if (refresh.ElementIsNull(i)) {
        documents.AddRow({0, 0});
        continue;
      }
      const db::ObjectValue& item = refresh.ObjElement(i);
      documents.AddRow({Cell(item, "DOCUMENT_ID"), Cell(item, "DOCPROP_ID")});
    }
  }
  table.GetNested(row, 5).SetTypes({core::akInteger});
  return table.SaveToVariant(true);
}

ReportAnswer RunReportProcedure(ReportHost& host, db::Session& session,
                                core::TTypesCriteries& types_criteries, const std::string& bsql,
                                const Variant& crit, std::string& emsg, Variant& refresh_doc_list) {
  emsg.clear();
  refresh_doc_list = Variant();
  try {
    if (!IsRoutineName(bsql)) {
      throw std::invalid_argument("Имя процедуры должно быть именем подпрограммы");
    }
    const CriteriaTable table(crit);
    const int32_t n = table.ReportNumberOr(-1);
    db::ObjectValue criteries = table.Criteries(session);
    db::Query query(&session);
    query.SetSQL("begin");
    query.AddSQL(kClearLine);
    query.AddSQL(kPutLine);
    query.AddSQL("  :FUNCTION_RESULT := ");
    query.AddSQL(bsql);
    query.AddSQL("(    EMSG$ => :EMSG$);");
    query.AddSQL("end;");
    query.DeclareVariable("FUNCTION_RESULT", db::otFloat);
    query.DeclareVariable("EMSG$", db::otString);
    BindCriteries(query, criteries);

    host.Protocol(std::to_string(n) + ":Идет обработка процедуры", true);
    host.Audit("Запуск процедуры...", n, bsql);
    query.Execute();
    emsg = query.GetVariable("EMSG$").AsString();
    host.Protocol(std::to_string(n) + ":Процедура выполнена!", false);
    host.Audit("Процедура выполнена", n, emsg);

    if (query.GetVariable("FUNCTION_RESULT").AsFloat() < 0) return {-202, {}};
    types_criteries.SetSession(&session);
    refresh_doc_list = RefreshListTable(bsql, emsg, types_criteries.GetRefreshList());
    return {0, {}};
  } catch (const std::exception& e) {
    emsg = ReportErrorText(e.what());
    host.ErrorLine("Error during RunProcedure : %s", e.what());
    return {-100, e.what()};
  }
}

}  // namespace talvex::immediate_reports
