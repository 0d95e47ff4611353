// The kernel's report jobs: the Start operations queue a job through PKG_MDB_REPORT on the
// client's session "Reports", kept between calls, and return at once; the server's report job
// worker runs it.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/session.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/users/users_registry.h"
#include "server/immediate_reports/access_report.h"
#include "server/immediate_reports/criteria_block.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_status.h"
#include "server/report_jobs/job_worker.h"

namespace talvex::kernel {

// Where the five Start operations differ: their lines, texts and job function.
struct ReportJobKind {
  enum class Function { kReport, kFile, kHtml, kTables, kQuery };
  Function function;
  const char* init_line;  // nullptr: none
  const char* start_line;
  const char* end_line;
  const char* failure_text;
  const char* failure_format;
  const char* audit_text;
};

namespace {

using Kind = ReportJobKind;
using Function = Kind::Function;

// The purpose of the client's session that report jobs are queued on.
constexpr const char* kReportsPurpose = "Reports";
constexpr const char* kJobFailure = "Ошибка при запуске задачи Отчеты";

const Kind kAccessJob{Function::kReport, "Access отчет.Инициализация.", "Access отчет.Запуск",
                      "Access отчет.Успешная постановка в очередь", kJobFailure,
                      "Error during GetRepBySqlAccess : %s", "Запуск отчета Access"};
const Kind kFileJob{Function::kFile, "Access отчет.Инициализация.", "Access отчет.Запуск",
                    "Файл отчет.Успешная постановка в очередь",
                    "Ошибка при запуске задачи Отчеты - файл", "Error during StartRepByFile : %s",
                    "Запуск отчета в файл"};
const Kind kHtmlJob{Function::kHtml, nullptr, "HTML_JOB.Запуск",
                    "HTML_JOB отчет.Успешная постановка в очередь", kJobFailure,
                    "Error during GetRepBySqlAccess : %s", "Запуск отчета HTML_JOB"};
const Kind kTablesJob{Function::kTables, "Table отчет.Инициализация.", "Table отчет.Запуск",
                      "Table отчет.Успешная постановка в очередь", kJobFailure,
                      "Error during StartRepBySqlTable : %s", "Запуск отчета Table"};
const Kind kQueryJob{Function::kQuery, "Query отчет.Инициализация.", "Query отчет.Запуск",
                     "Table отчет.Успешная постановка в очередь", kJobFailure,
                     "Error during StartQueryBySqlTable : %s", "Запуск отчета Query"};

// Calls the kind's job function; ERRM into errm.
double CallJobFunction(const Kind& kind, core::TPkgMdbReport& package, int32_t document_id,
                       int32_t template_number, const std::string& criteries, std::string& errm) {
  switch (kind.function) {
    case Function::kReport: {
      std::string ora_dir;  // comes back unused
      return package.CreateReportJob(template_number, document_id, ora_dir, criteries, errm);
    }
    case Function::kFile:
      return package.CreateFileJob(document_id, criteries, errm);
    case Function::kHtml:
      return package.CreateHtmlJob(document_id, criteries, errm);
    case Function::kTables:
      return package.CreateTablesJob(document_id, criteries, errm);
    case Function::kQuery:
      return package.CreateTablesQueryJob(document_id, criteries, errm);
  }
  throw std::logic_error("unknown report job function");
}

}  // namespace

int32_t TKernel::StartReportJob(const ReportJobKind& kind, int32_t document_id,
                                const Variant& listCrit, std::string& emsg) {
  emsg.clear();
  const auto failed = [&](const std::string& message) {
    ReportErrorLine(kind.failure_format, message);
    emsg = message;
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    // Kept for the client's next Start: a backend logged on and off for each call cost more
    // than all the rest of it (clients starting jobs together waited for one another's log-ons
    // for minutes). The manager lets it go with the client's other sessions; what a failed call
    // did is rolled back here, so nothing of it waits for a later commit.
    std::shared_ptr<db::Session> reports =
        Sessions().GetSession(FUserNum, kReportsPurpose, FSchemaID);
    if (reports == nullptr) throw std::runtime_error("Нет сессии Reports");
    struct RollbackUnlessCommitted {
      db::Session& session;
      bool committed = false;
      ~RollbackUnlessCommitted() {
        if (committed) return;
        try {
          session.Rollback();
        } catch (const std::exception&) {
          // A lost connection has nothing pending: the next GetSession revives it.
        }
      }
    } pending{*reports};

    const immediate_reports::CriteriaTable criteria(listCrit);
    core::WrapperOn<core::TDocumentsPackage>(reports.get())->RegisterUser(FUserId, 2);
    const std::string criteries = criteria.JobText(FUserId);
    if (kind.init_line != nullptr) {
      WriteUserProtocol(kind.init_line + std::to_string(criteria.ReportNumber()));
    }
    int32_t template_number = -1;
    if (kind.function == Function::kReport) {
      template_number = immediate_reports::TemplateNumber(*reports, document_id);
      WriteUserProtocol("Access отчет.Номер шаблона = " + std::to_string(template_number));
    }
    WriteUserProtocol(kind.start_line, true);
    std::string errm;
    double result = 0;
    try {
      auto package = core::WrapperOn<core::TPkgMdbReport>(reports.get());
      result = CallJobFunction(kind, *package, document_id, template_number, criteries, errm);
    } catch (const std::exception&) {
      WriteUserProtocol(kind.end_line);
      throw;
    }
    WriteUserProtocol(kind.end_line);
    if (result < 0) {
      ReportErrorLine(kind.failure_format, kind.failure_text);
      ReportErrorLine(kind.failure_format, errm);
      emsg = errm;
      return kSqlError;
    }
    // The queued job is committed first, and the worker told, so that a failing audit row
    // cannot take it back.
    reports->Commit();
    report_jobs::WakeWorkers();
    FUsrMgr->LogUser(FUserNum, kind.audit_text, criteria.ReportNumber(), reports.get(),
                     std::to_string(document_id));
    reports->Commit();
    pending.committed = true;
    return kOk;
  });
}

int32_t TKernel::StartRepBySqlAccess(int32_t document_id, const Variant& listCrit,
                                     std::string& emsg) {
  return StartReportJob(kAccessJob, document_id, listCrit, emsg);
}

int32_t TKernel::StartRepByFile(int32_t document_id, const Variant& listCrit, std::string& emsg) {
  return StartReportJob(kFileJob, document_id, listCrit, emsg);
}

int32_t TKernel::StartRepByHTML(int32_t document_id, const Variant& listCrit, std::string& emsg) {
  return StartReportJob(kHtmlJob, document_id, listCrit, emsg);
}

int32_t TKernel::StartRepBySqlTable(int32_t document_id, const Variant& listCrit,
                                    std::string& emsg) {
  return StartReportJob(kTablesJob, document_id, listCrit, emsg);
}

int32_t TKernel::StartQueryBySqlTable(int32_t document_id, const Variant& listCrit,
                                      std::string& emsg) {
  return StartReportJob(kQueryJob, document_id, listCrit, emsg);
}

}  // namespace talvex::kernel
