#include "server/immediate_reports/html_report.h"

#include <exception>
#include <stdexcept>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/text/cp1251.h"
#include "server/immediate_reports/criteria_block.h"
#include "server/immediate_reports/report_history.h"

namespace talvex::immediate_reports {
namespace {

// The block: the criteria, the routine's call, and with a save the history row.
void BuildBlock(db::Query& query, const std::string& routine, bool save) {
  query.SetSQL("begin");
  query.AddSQL(kClearLine);
  query.AddSQL(kPutLine);
  query.AddSQL("  :FUNCTION_RESULT := ");
  query.AddSQL(routine);
  query.AddSQL("(    DOC_ID$ => :DOC_ID$,");
  query.AddSQL("    HTML$ => :HTML$,");
  query.AddSQL("    EMSG$ => :EMSG$);");
  if (save) {
    query.AddSQL("  :SAVE_RESULT := ");
    query.AddSQL("pkg_mdb_report.ins_report");
    query.AddSQL("(   num_report => :num_report,");
    query.AddSQL("    criteries$ => TYPES_CRITERIES.GET_CRITERIES,");
    query.AddSQL("    date$ => SYSDATE,");
    query.AddSQL("    errm => :EMSG_SAVE$);");
  }
  query.AddSQL("end;");
  query.DeclareVariable("FUNCTION_RESULT", db::otFloat);
  query.DeclareVariable("DOC_ID$", db::otInteger);
  query.DeclareVariable("HTML$", db::otCLOB);
  query.DeclareVariable("EMSG$", db::otString);
  if (save) {
    query.DeclareVariable("SAVE_RESULT", db::otFloat);
    query.DeclareVariable("NUM_REPORT", db::otInteger);
    query.DeclareVariable("EMSG_SAVE$", db::otString);
  }
}

}  // namespace

ReportAnswer RunHtmlReport(ReportHost& host, db::Session& session, const Variant& crit,
                           const std::string& ofunction, std::optional<int32_t> save_num_report,
                           Variant& Ohtml, std::string& emsg) {
  Ohtml = Variant();
  emsg.clear();
  try {
    if (!IsRoutineName(ofunction)) {
      throw std::invalid_argument("Имя функции отчета должно быть именем подпрограммы");
    }
    const CriteriaTable table(crit);
    const int32_t n = table.ReportNumber();
    db::ObjectValue criteries = table.Criteries(session);
    db::Query query(&session);
    BuildBlock(query, ofunction, save_num_report.has_value());
    BindCriteries(query, criteries);
    query.SetVariable("DOC_ID$", n);
    if (save_num_report) query.SetVariable("NUM_REPORT", *save_num_report);

    const std::string running = std::to_string(n) + ":Идет формирование HTML отчета";
    host.Progress(running);
    host.Protocol(running, true);
    host.Audit("Запуск отчета HTML...", n, ofunction);
    query.Execute();
    const std::string done = std::to_string(n) + ":HTML отчет сформирован!";
    host.Progress(done);
    host.Protocol(done, false);
    emsg = query.GetVariable("EMSG$").AsString();
    host.Audit("Отчет HTML выполнен", n, emsg);

    if (query.GetVariable("FUNCTION_RESULT").AsFloat() != 0) return {-202, {}};
    const db::Value html = query.GetVariable("HTML$");
    const std::string bytes = text::Utf8ToCp1251(html.AsString());
    if (!html.IsNull()) Ohtml = Variant::ByteArray(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (save_num_report) {
      const db::Value id = query.GetVariable("SAVE_RESULT");
      if (!id.IsNull()) SaveReportBody(session, id.AsFloat(), PackReportBody(bytes));
    }
    return {0, {}};
  } catch (const std::exception& e) {
    host.ErrorLine("Error during GetRepHtml : %s", e.what());
    emsg = ReportErrorText(e.what());
    return {-100, e.what()};
  }
}

}  // namespace talvex::immediate_reports
