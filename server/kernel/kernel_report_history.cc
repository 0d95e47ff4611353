// The kernel's report results and history: the tables of a table report's newest run, the
// history read and write, and a client's one-shot SQL table.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/text/clock.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/users/users_registry.h"
#include "server/immediate_reports/criteria_block.h"
#include "server/immediate_reports/report_history.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/report_job_statements.h"

namespace talvex::kernel {
namespace {

// The bytes of element 0 of a report's info array; nothing when it is empty or Null.
std::vector<uint8_t> ReportBytes(const Variant& info) {
  if (!info.IsVariantArray() || info.Elements().empty()) return {};
  const Variant& report = info.Elements().front();
  if (report.IsByteArray()) return report.Bytes();
  if (report.IsEmpty() || report.IsNull()) return {};
  const std::string text = VarToStr(report);
  return {text.begin(), text.end()};
}

}  // namespace

int32_t TKernel::ReportTables(int32_t rep_id, int32_t user_id, bool all_columns, Variant& list) {
  list = Variant();
  const auto failed = [&](const std::string& message) {
    FUsrMgr->SQLUser(FUserNum, "Error during GetReportFromTable : " + message, -1, false);
  };
  return RunOperation(*this, failed, kSqlError, [&] {
    db::Query query(FSession.get());
    ReportJobStatements().Define(query, "QGetSqlReport");
    query.SetVariable("DOC_REP_ID", rep_id);
    query.SetVariable("CT_ITEM_ID", user_id);
    query.Execute();
    const std::vector<uint8_t> kinds =
        all_columns ? std::vector<uint8_t>{core::akInteger, core::akString, core::akString,
                                           core::akInteger, core::akString}
                    : std::vector<uint8_t>{core::akInteger, core::akString, core::akString};
    core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOff);
    for (; !query.Eof(); query.Next()) {
      std::vector<core::AnyArrayArg> row = {
          static_cast<int32_t>(query.Field("ORDER_NUM").AsInteger()),
          query.Field("TABLE_NAME").AsString(), query.Field("SQL_STATE").AsString()};
      if (all_columns) {
        row.emplace_back(static_cast<int32_t>(query.Field("HISTORY_ID").AsInteger()));
        row.emplace_back(query.Field("OUT_KIND").AsString());
      }
      table.AddRow(row);
    }
    list = table.SaveToVariant(true);
    return kOk;
  });
}

int32_t TKernel::GetReportFromTable(int32_t rep_id, int32_t user_id, Variant& list) {
  return ReportTables(rep_id, user_id, true, list);
}

int32_t TKernel::GetAccessFromTable(int32_t rep_id, int32_t user_id, Variant& listout,
                                    std::string& emsg) {
  emsg.clear();
  return ReportTables(rep_id, user_id, false, listout);
}

int32_t TKernel::GetHistoryReport(int32_t num_report, const Variant& crit, float time_save,
                                  double& last_date, Variant& report, std::string& emsg) {
  report = Variant();
  emsg.clear();
  const auto failed = [&](const std::string& message) {
    WriteUserProtocol(":Поиск отчета сформирован!");
    ReportErrorLine("Error during GetHistoryReport : %s", message);
    emsg = immediate_reports::ReportErrorText(message);
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    const immediate_reports::CriteriaTable criteria(crit);
    db::ObjectValue criteries = criteria.Criteries(*FSession);
    db::Query query(FSession.get());
    ReportJobStatements().Define(query, "GetHistoryReport");
    query.BindObject(immediate_reports::kCriteriesVariable, &criteries);
    query.SetVariable("NUM_REPORT", num_report);

    const int32_t n = criteria.ReportNumber();
    WriteUserProtocol(std::to_string(n) + ":Идет поиск и выборка тела отчета", true);
    FUsrMgr->LogUser(FUserNum, "Запуск поиска отчета в архиве...", n, FSession.get(),
                     "pkg_mdb_report.get_report");
    query.Execute();
    emsg = query.GetVariable("EMSG_SAVE$").AsString();
    const int32_t res = static_cast<int32_t>(query.GetVariable("SAVE_RESULT").AsInteger());
    const db::Value date = query.GetVariable("DATE$");
    last_date = date.IsNull() ? 0 : date.AsDate().serial;
    WriteUserProtocol(std::to_string(n) + ":поиск отчета сформирован!");
    FUsrMgr->LogUser(FUserNum, "Поиск отчета выполнен", n, FSession.get(), emsg);

    if (res != kOk) return res;
    // time_save counts hours; the age counts days.
    if (time_save / 24 < text::Now() - last_date) return -1;
    const db::Value body = query.GetVariable("LOB");
    if (!body.IsNull()) report = Variant::ByteArray(body.AsBytes());
    return kOk;
  });
}

int32_t TKernel::SaveHistoryReport(int32_t history_id, const Variant& info) {
  const auto failed = [&](const std::string& message) {
    WriteUserProtocol("Error during SaveHistory : " + message);
  };
  return RunOperation(*this, failed, kSqlError, [&] {
    // Left open: the next Start operation reuses and releases it.
    std::shared_ptr<db::Session> reports = Sessions().GetSession(FUserNum, "Reports", FSchemaID);
    if (reports == nullptr) throw std::runtime_error("Нет сессии Reports");
    const std::vector<uint8_t> bytes = ReportBytes(info);
    if (!immediate_reports::SaveReportBody(*reports, history_id, bytes) && !bytes.empty()) {
      // A write into a row that is not there fails as the write of a missing body would.
      throw std::runtime_error("Нет отчета в архиве с id = " + std::to_string(history_id));
    }
    reports->Commit();
    return kOk;
  });
}

int32_t TKernel::GetSqlTable(const std::string& BSQL, Variant& list, Variant& lstname,
                             std::string& emsg) {
  list = Variant();
  lstname = Variant();
  emsg.clear();
  const auto failed = [&](const std::string& message) {
    ReportErrorLine("Error during GetRepBySql : %s", message);
    emsg = message;
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    if (BSQL.empty()) return kOk;
    db::Query query(FSession.get());
    // The client's own SQL by design: one query that cannot write.
    query.SetReadOnly(true);
    query.SetSQL(BSQL);
    WriteUserProtocol(":Идет формирование SQL отчета", true);
    try {
      query.Execute();
    } catch (const std::exception&) {
      WriteUserProtocol("SQL отчет сформирован");
      throw;
    }
    WriteUserProtocol("SQL отчет сформирован");
    if (query.Eof()) return kOk;
    Variant rows, names;
    const int32_t count = core::QueryToReportTables(query, core::NullAware::kOn, rows, names);
    FUsrMgr->LogUser(FUserNum, "Отчет SQL Кол-во=", 0, FSession.get(), std::to_string(count));
    list = std::move(rows);
    lstname = std::move(names);
    return count;
  });
}

}  // namespace talvex::kernel
