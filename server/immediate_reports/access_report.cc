#include "server/immediate_reports/access_report.h"

#include <exception>
#include <optional>
#include <vector>

#include "platform/call/call_scope.h"
#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/jet/jet_error.h"
#include "platform/jet/jet_file.h"
#include "server/archive/file_rows.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/settings/update_file.h"
#include "server/core/tables/any_array.h"
#include "server/immediate_reports/access_fill.h"
#include "server/immediate_reports/criteria_block.h"
#include "server/immediate_reports/report_statements.h"

namespace talvex::immediate_reports {
namespace {

// The database directory that CREATE_REPORT writes into.
constexpr const char* kReportDirectory = "UTL_FILE_DIR";

// CREATE_REPORT's answer when the database named the file and left the filling to the server.
constexpr double kFilledByTheServer = 1;

// Stored template `template_id` filled, each query's rows (run on `session`, read-only) into
// the table it names: the file's bytes, charged to `held`. Throws jet::JetError when the
// template is missing, past its bound or refused by the filler, and what the database throws.
std::vector<uint8_t> FillTemplate(db::Session& session, int32_t template_id,
                                  const std::vector<AccessQuery>& queries, call::Charge& held) {
  std::optional<jet::JetFile> opened;
  {
    call::Charge stored_held;  // the packed template, until it is opened
    std::optional<db::Bytes> stored = archive::ReadFileContent(session, template_id, stored_held);
    if (!stored) throw jet::JetError("шаблон " + std::to_string(template_id) + " не найден");
    opened.emplace(OpenTemplate(Variant::ByteArray(std::move(*stored)), template_id, held));
  }
  jet::JetFile& file = *opened;
  for (const AccessQuery& access_query : queries) {
    db::Query query(&session);
    query.SetReadOnly(true);
    query.SetSQL(access_query.query);
    query.Execute();
    FillTableFromQuery(file, access_query.table_name, query, held);
  }
  return std::move(file).TakeBytes();
}

// The report queries of `listin` as T_QUERY_REP elements of `list`.
void AppendQueries(const Variant& listin, db::ObjectValue& list) {
  for (const AccessQuery& query : AccessQueries(listin)) {
    db::ObjectValue& element = list.AppendObject();
    element.SetAttr("NUMBER_REPORT", static_cast<double>(query.number));
    element.SetAttr("QUERY", query.query);
    if (query.xml_flag) element.SetAttr("XML_FLAG", static_cast<double>(*query.xml_flag));
    element.SetAttr("TABLE_NAME", query.table_name);
  }
}

}  // namespace

int32_t TemplateNumber(db::Session& session, int32_t regime) {
  db::Query query(&session);
  ReportStatements().Define(query, "TemplateNumber");
  query.SetVariable("REGIME", regime);
  query.Execute();
  return query.Eof() ? -1 : static_cast<int32_t>(query.Field("CONTENT_ID").AsInteger());
}

ReportAnswer RunDatabaseAccessReport(ReportHost& host, db::Session& session,
                                     core::TPkgMdbReport& package, int32_t regime,
                                     const Variant& listin, const Variant& listCrit,
                                     Variant& listout, std::string& emsg) {
  listout = Variant();
  emsg.clear();
  constexpr const char* kFailure = "Error during GetRepBySqlAccess : %s";
  try {
    db::ObjectValue queries(session, "T_QUERY_REP_LIST");
    const CriteriaTable criteria(listCrit);
    const int32_t n = criteria.ReportNumber();
    RunCriteria(session, criteria);
    host.Progress(std::to_string(n) + ":Идет формирование Access отчета");
    host.Protocol("Access отчет.Инициализация." + std::to_string(n), false);

    const int32_t t = TemplateNumber(session, regime);
    host.Progress(std::to_string(t) + ":Идет формирование Access отчета");
    host.Protocol("Access отчет.Номер шаблона = " + std::to_string(t), false);
    AppendQueries(listin, queries);

    std::string ora_dir = kReportDirectory;
    std::string file, errm;
    host.Protocol("Access отчет.Запуск", true);
    double made = package.CreateReport(t, queries, ora_dir, file, errm);
    call::Charge held;  // the file's bytes, which the reply carries
    std::optional<std::vector<uint8_t>> filled;
    if (made == kFilledByTheServer) {
      // The database named the file and left the filling to the server: the template is filled
      // here, from the same queries, and handed over from memory (no file is written).
      try {
        filled = FillTemplate(session, t, AccessQueries(listin), held);
      } catch (const jet::JetError& e) {
        errm = e.what();
        made = -1;
      }
    }
    if (made < 0) {
      host.ErrorLine(kFailure, "Ошибка при генерации файла MDB");
      host.ErrorLine(kFailure, errm);
      emsg = errm;
      return {-201, errm};
    }
    host.Protocol("Access отчет.Успешное завершение --> Передача", false);
    std::optional<std::vector<uint8_t>> bytes =
        filled ? std::move(filled) : core::ReadUpdateFile(ora_dir, file, held);
    if (bytes) listout = Variant::ByteArray(std::move(*bytes));
    call::HoldUntilCallEnds(held);
    host.Progress(std::to_string(n) + ":Access отчета сформирован");
    host.Protocol("Access отчет.Успешное завершение", false);
    return {0, {}};
  } catch (const std::exception& e) {
    host.ErrorLine(kFailure, e.what());
    emsg = e.what();
    return {-100, e.what()};
  }
}

}  // namespace talvex::immediate_reports
