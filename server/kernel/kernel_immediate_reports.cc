// The kernel's immediate reports, report procedures and criteria: the procedures of
// server/immediate_reports with the kernel's points (its protocol lines with start flags, audit
// rows, error lines headed by the SID, emsg) and its own steps around them.
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/session.h"
#include "server/core/log/client_text.h"
#include "server/core/packages/types_criteries.h"
#include "server/core/settings/settings.h"
#include "server/core/users/users_registry.h"
#include "server/immediate_reports/criteria_block.h"
#include "server/immediate_reports/html_report.h"
#include "server/immediate_reports/report_call_folder.h"
#include "server/immediate_reports/report_command.h"
#include "server/immediate_reports/report_host.h"
#include "server/immediate_reports/report_procedure.h"
#include "server/immediate_reports/sql_report.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_report_host.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;
using immediate_reports::ReportAnswer;

// Whether `text` is a whole number.
std::optional<int32_t> FileNumber(const std::string& text) {
  // Accepts the text only when stol consumes all of it and the value fits int32: "12" gives 12,
  // while "12a" stops after two characters and "" throws, both giving nullopt, as does
  // "3000000000", which exceeds INT32_MAX. stol skips leading whitespace, so " 12" still gives 12.
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The line is headed by the SID: with FSid 17 the format "Error during RunCrit : %s" is written as
// "17 Error during RunCrit : %s", with the message passed as its single argument.
void TKernel::ReportErrorLine(const std::string& format, const std::string& message) {
  FUsrMgr->WriteLineFmtLog(FUserNum, std::to_string(FSid) + " " + format, {message}, ' ');
}

// A null session means the current one. Any failure is written to the protocol and yields an empty
// string, which callers cannot tell from a criterion that is not set.
std::string TKernel::GetCriterionValue(const std::string& name, db::Session* session) {
  try {
    return immediate_reports::CriterionValue(session != nullptr ? *session : CurrentSession(),
                                             name);
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Критерий PN : ") + e.what());
    return {};
  }
}

// Commits whatever session QSetTransaction points to, if it points to one; a failed commit is only
// logged, so it never changes the report's result.
void TKernel::CommitReportTransaction(const char* operation) {
  try {
    if (db::Session* session = statements_.QSetTransaction.GetSession()) session->Commit();
  } catch (const std::exception& e) {
    ReportErrorLine(std::string("Error during ") + operation + " : %s", e.what());
  }
}

int32_t TKernel::GetRepBySql(const std::string& BSQL, Variant& list, Variant& listName,
                             const Variant& crit, std::string& emsg, int32_t /*readonly_data*/) {
  // The outputs are cleared first, so a failure that sets none of them returns them empty.
  list = Variant();
  listName = Variant();
  emsg.clear();
  const auto failed = [&](const std::string& message) {
    ReportErrorLine("Error during GetRepBySql : %s", message);
    emsg = message;
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    KernelReportHost host(*this, *FUsrMgr, FUserNum, *FSession,
                          [this](const std::string& f, const std::string& m) { ReportErrorLine(f, m); });
    const ReportAnswer answer = immediate_reports::RunSqlReport(
        host, *FSession, BSQL, crit, {false, true, core::NullAware::kOn}, list, listName);
    // emsg takes the report's own error only for kKernelFailure; other statuses come back with
    // emsg empty.
    if (answer.status == kKernelFailure) emsg = answer.error;
    return answer.status;
  });
}

int32_t TKernel::GetRepHtml(const Variant& crit, const std::string& OFunction, Variant& Ohtml,
                            std::string& emsg, int32_t readonly_data, float time_save,
                            int32_t num_report) {
  Ohtml = Variant();
  emsg.clear();
  const auto failed = [&](const std::string& message) {
    ReportErrorLine("Error during GetRepHtml : %s", message);
    emsg = immediate_reports::ReportErrorText(message);
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    int32_t res = kKernelFailure;
    try {
      if (readonly_data == 1) {
        // The read-only transaction starts afresh: the session's pending work is committed.
        statements_.QSetTransaction.SetSession(FSession.get());
        FSession->Commit();
        statements_.QSetTransaction.Execute();
      }
      KernelReportHost host(*this, *FUsrMgr, FUserNum, *FSession,
                            [this](const std::string& f, const std::string& m) { ReportErrorLine(f, m); });
      std::optional<int32_t> save;
      // A positive time_save asks for the report to be saved under num_report, e.g. 0.5 and 7 give
      // 7; zero or a negative value passes nothing.
      if (time_save > 0) save = num_report;
      res = immediate_reports::RunHtmlReport(host, *FSession, crit, OFunction, save, Ohtml, emsg)
                .status;
    } catch (const std::exception& e) {
      // A throw leaves res at kKernelFailure, so the protocol line below is written and the
      // command step is skipped.
      failed(e.what());
    }
    if (res == kKernelFailure) WriteUserProtocol(":HTML отчет не сформирован!");
    if (res == kOk) ReportCommandStep();
    // Runs on every path, success or not; the session committed is the one QSetTransaction was
    // last pointed at, which this call sets only when readonly_data is 1.
    CommitReportTransaction("GetRepHtml");
    return res;
  });
}

// CN names a configured command, and nothing is done when it is empty. FN and PN together name a
// stored file: e.g. FN "12" and PN "out.txt" copy file 12 into a call folder under REPORTS as
// out.txt and run the command there, while an empty FN or PN, or an FN that is not a number, runs
// the command with an empty path. Each outcome that reaches a check ends in a protocol line, and
// nothing is returned to the report.
void TKernel::ReportCommandStep() {
  // Read where the report stored them, whichever session is current.
  const std::string command_name = GetCriterionValue("CN", FSession.get());
  if (command_name.empty()) return;
  const std::string file_id = GetCriterionValue("FN", FSession.get());
  const std::string path = GetCriterionValue("PN", FSession.get());
  const std::optional<std::vector<std::string>> command =
      immediate_reports::ConfiguredCommand(command_name);
  if (!command) {
    WriteUserProtocol("Команда отчета " + core::ClientText(command_name) +
                      " не настроена: ничего не запущено");
    return;
  }
  // The stored file goes into a folder of this call's own, where the command runs, and goes
  // with it when the call ends.
  std::optional<immediate_reports::ReportCallFolder> call_folder;
  if (!file_id.empty() && !path.empty()) {
    if (const std::optional<int32_t> id = FileNumber(file_id)) {
      fs::path reports;
      if (!immediate_reports::ReportFileName(path) ||
          !core::ReadDirectoryFolder(immediate_reports::kReportsDirectory, reports)) {
        WriteUserProtocol("Файл отчета " + core::ClientText(path) +
                          " не записан: нужно имя файла в папке REPORTS; ничего не запущено");
        return;
      }
      Variant content;
      const int32_t found = GetFileContent(*id, -1, content);
      // kSqlEof, a file missing from the database, is not fatal: the call folder is still made,
      // nothing is written into it, and the command still runs after the protocol line below.
      if (found != kOk && found != kSqlEof) {
        WriteUserProtocol("Ошибка сервера при чтении файла " + core::ClientText(path));
        return;
      }
      try {
        call_folder.emplace(reports);
        if (found == kOk) call_folder->WriteFile(path, content);
      } catch (const std::exception& e) {
        WriteUserProtocol("Ошибка сервера при записи файла " + core::ClientText(path) + ": " +
                          e.what());
        return;
      }
      if (found == kSqlEof) {
        WriteUserProtocol("Указанный файл отсутствует в базе данных " + core::ClientText(path));
      }
    }
  }
  // The command's time limit comes from the settings; its end text or its failure goes only to the
  // protocol.
  try {
    const std::string end = immediate_reports::RunCommand(
        *command, core::ReadReportCommandSeconds(), call_folder ? call_folder->Path() : fs::path());
    WriteUserProtocol("Команда отчета " + core::ClientText(command_name) + " выполнена: " + end);
  } catch (const std::exception& e) {
    WriteUserProtocol("Команда отчета " + core::ClientText(command_name) +
                      " не запущена: " + e.what());
  }
}

// session_num picks the session the procedure runs on. AcquireNumberedSession(-1) is called before
// returning on the not-found path and again after the work, whether or not the procedure ran.
int32_t TKernel::RunProcedure(const std::string& BSQL, const Variant& crit, int32_t session_num,
                              std::string& emsg, Variant& refresh_doc_list) {
  emsg.clear();
  refresh_doc_list = Variant();
  const auto failed = [&](const std::string& message) {
    ReportErrorLine("Error during RunProcedure : %s", message);
    emsg = immediate_reports::ReportErrorText(message);
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    if (!AcquireNumberedSession(session_num)) {
      AcquireNumberedSession(-1);
      failed("Не найдена сессия " + std::to_string(session_num));
      return kKernelFailure;
    }
    int32_t res = kKernelFailure;
    try {
      db::Session& session = CurrentSession();
      KernelReportHost host(*this, *FUsrMgr, FUserNum, session,
                            [this](const std::string& f, const std::string& m) { ReportErrorLine(f, m); });
      auto types_criteries = core::WrapperOn<core::TTypesCriteries>(&session);
      res = immediate_reports::RunReportProcedure(host, session, *types_criteries, BSQL, crit,
                                                  emsg, refresh_doc_list)
                .status;
    } catch (const std::exception& e) {
      // Exceptions from the host or the procedure become emsg and a logged line and leave res at
      // kKernelFailure.
      failed(e.what());
    }
    AcquireNumberedSession(-1);
    return res;
  });
}

// res is kOk unless RunCriteria throws; CriteriaTable turns the crit variant into a table before
// the criteria run.
int32_t TKernel::RunCrit(const Variant& crit, int32_t rbn) {
  const auto failed = [&](const std::string& message) {
    ReportErrorLine("Error during RunCrit : %s", message);
  };
  return RunOperation(*this, failed, kKernelFailure, [&] {
    // Criteria set on whichever session stayed current would reach the wrong reports.
    if (!AcquireNumberedSession(rbn)) {
      AcquireNumberedSession(-1);
      failed("Не найдена сессия " + std::to_string(rbn));
      return kKernelFailure;
    }
    int32_t res = kOk;
    try {
      immediate_reports::RunCriteria(CurrentSession(), immediate_reports::CriteriaTable(crit));
    } catch (const std::exception& e) {
      failed(e.what());
      res = kKernelFailure;
    }
    AcquireNumberedSession(-1);
    return res;
  });
}

}  // namespace talvex::kernel
