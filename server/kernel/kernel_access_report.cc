// The kernel's Access report: the stored template filled in the server's process by the Jet
// filler (platform/jet) from the report queries run on the client's session "Reports", and
// answered zlib-packed. The template and the filled file are held in memory, within their
// bounds (server/immediate_reports/access_fill.h): no working file is written, so none is
// shared by two clients of one login or left behind by a call that fails or is cancelled.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/call/call_scope.h"
#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/jet/jet_file.h"
#include "server/core/packages/documents_package.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/settings/pack_stream.h"
#include "server/immediate_reports/access_fill.h"
#include "server/immediate_reports/access_report.h"
#include "server/immediate_reports/criteria_block.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_report_host.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

constexpr const char* kReportsPurpose = "Reports";

}  // namespace

int32_t TKernel::GetRepBySqlAccess(int32_t regime, const Variant& listin, const Variant& listCrit,
                                   Variant& listout, std::string& emsg, int32_t readonly_data) {
  listout = Variant();
  emsg.clear();
  const auto failed = [&](const std::string& message) {
    ReportErrorLine("Error during GetRepBySqlAccess : %s", message);
    WriteUserProtocol("Access отчет.Ошибка");
    emsg = message;
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    // Released in every case; the session manager rolls back what is not committed.
    std::shared_ptr<db::Session> reports = Sessions().GetSession(FUserNum, kReportsPurpose, FSchemaID);
    struct Release {
      TKernel& kernel;
      db::Session* reports;
      ~Release() {
        kernel.CommitReportTransaction("GetRepBySqlAccess");
        // The audit rows stay: these operations roll nothing back.
        if (reports != nullptr) {
          try {
            reports->Commit();
          } catch (const std::exception& e) {
            kernel.ReportErrorLine("Error during GetRepBySqlAccess : %s", e.what());
          }
        }
        // The query must not keep a session that goes with the release.
        if (reports != nullptr && kernel.statements_.QSetTransaction.GetSession() == reports) {
          kernel.statements_.QSetTransaction.SetSession(nullptr);
        }
        kernel.Sessions().FreeSession(kernel.FUserNum, kReportsPurpose);
      }
    } release{*this, reports.get()};
    if (reports == nullptr) throw std::runtime_error("Нет сессии Reports");
    core::WrapperOn<core::TDocumentsPackage>(reports.get())->RegisterUser(FUserId, 2);

    const immediate_reports::CriteriaTable criteria(listCrit);
    const std::vector<immediate_reports::AccessQuery> queries = immediate_reports::AccessQueries(listin);
    const int32_t n = criteria.ReportNumberOr(-1);
    immediate_reports::RunCriteria(*reports, criteria);
    WriteUserProtocol("Access отчет.Инициализация." + std::to_string(n));

    const int32_t t = immediate_reports::TemplateNumber(*reports, regime);
    if (t == -1) {
      emsg = "Access отчет.Нет номера шаблона - обработка бессмыслена";
      WriteUserProtocol(emsg);
      return kOk;
    }
    WriteUserProtocol("Access отчет.Номер шаблона = " + std::to_string(t));

    Variant content;
    const int32_t found = GetFileContent(t, -1, content);
    if (found == kSqlEof) {
      WriteUserProtocol("Указанный файл отсутствует в базе данных");
      emsg = "Access отчет.Указанный файл отсутствует в базе данных";
      return kOk;
    }
    if (found != kOk) {
      WriteUserProtocol("Ошибка сервера при чтении ACCESS файла");
      emsg = "Access отчет.Ошибка сервера при чтении ACCESS файла";
      return kOk;
    }
    call::Charge held;  // the file's bytes, and what filling it takes
    jet::JetFile file = immediate_reports::OpenTemplate(content, t, held);
    content = Variant();

    KernelReportHost host(*this, *FUsrMgr, FUserNum, *reports,
                          [this](const std::string& f, const std::string& m) { ReportErrorLine(f, m); });
    for (const immediate_reports::AccessQuery& report_query : queries) {
      db::Query query(reports.get());
      query.SetReadOnly(true);
      query.SetSQL(report_query.query);
      WriteUserProtocol(std::to_string(n) + ":Идет формирование ACCESS отчета - выборка данных", true);
      host.Audit("Запуск отчета ACCESS отчета - выборка данных...", n, report_query.query);
      if (readonly_data == 1) {
        // The read-only transaction starts afresh: the session's pending work is committed.
        statements_.QSetTransaction.SetSession(reports.get());
        reports->Commit();
        statements_.QSetTransaction.Execute();
      }
      query.Execute();
      // The rows are read; the read-only transaction ends so that the audit row can be written.
      if (readonly_data == 1) reports->Commit();
      WriteUserProtocol(std::to_string(n) + ":SQL отчет сформирован");
      host.Audit("Отчет SQL сформирован", n, report_query.query);
      immediate_reports::FillTableFromQuery(file, report_query.table_name, query, held);
    }

    WriteUserProtocol("Access отчет.Успешное завершение --> Передача");
    listout = core::PackBytes(file.Image().Bytes());
    db::ThrowIfRefused(call::HoldUntilCallEnds(static_cast<std::int64_t>(listout.Bytes().size())));
    WriteUserProtocol("Access отчет.Успешное завершение");
    return kOk;
  });
}

}  // namespace talvex::kernel
