#include "server/immediate_reports/sql_report.h"

#include <exception>

#include "platform/db/query.h"
#include "server/core/tables/query_table.h"
#include "server/immediate_reports/criteria_block.h"

namespace talvex::immediate_reports {

ReportAnswer RunSqlReport(ReportHost& host, db::Session& session, const std::string& bsql,
                          const Variant& crit, const SqlReportPoints& points, Variant& list,
                          Variant& listName) {
  list = Variant();
  listName = Variant();
  if (bsql.empty()) return {};
  int32_t n = -1;
  try {
    const CriteriaTable table(crit);
    if (points.criteria_without_rows || table.Count() > 0) {
      n = table.ReportNumber();
      RunCriteria(session, table);
    }
    db::Query query(&session);
    query.SetReadOnly(true);
    query.SetSQL(bsql);
    const std::string running = std::to_string(n) + ":Идет формирование SQL отчета";
    host.Progress(running);
    host.Protocol(running, true);
    host.Audit("Запуск отчета SQL...", n, bsql);
    query.Execute();
    const std::string done = std::to_string(n) + ":SQL отчет сформирован";
    host.Progress(done);
    host.Protocol(done, false);
    host.Audit("Отчет SQL сформирован", n, bsql);
    Variant rows, names;
    const int32_t count = core::QueryToReportTables(query, points.null_aware, rows, names);
    if (count > 0 || points.tables_without_rows) {
      list = std::move(rows);
      listName = std::move(names);
    }
    return {count, {}};
  } catch (const std::exception& e) {
    host.ErrorLine("Error during GetRepBySql : %s", e.what());
    host.Audit("Ошибка отчет SQL ", n, e.what());
    return {-100, e.what()};
  }
}

}  // namespace talvex::immediate_reports
