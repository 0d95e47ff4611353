// Calculation functions of document kinds and the call stack that runs them, the computed view
// property and the removal of temporary calculated values.
#include <exception>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "server/core/log/client_text.h"
#include "server/core/packages/docf_calc_call_stack_cover.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/users/users_registry.h"
#include "server/forms/calc_functions.h"
#include "server/forms/calc_stack_log.h"
#include "server/forms/calc_values.h"
#include "server/kernel/calc_log_audit.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// DocFCalcStackManage's commands.
enum CalcCommand : int32_t {
  // Zero and any command not listed fall to the default branch, which does nothing and returns 0.
  kNothing = 0,
  // Create first frees any stack the current cover still holds, ignoring errors from that free,
  // then builds a new cover on the numbered session and keeps the new stack's number in CallStack.
  kCreate = 1,
  kRun = 2,
  kFree = 3,
  kLog = 4,
  kLogToProtocol = 5,
};
// How much the log tells: the client's reading (command 4) and the run's (commands 2 and 5).
constexpr int kClientLogLevel = 1, kFullLogLevel = 4;

}  // namespace

// The format is prefixed with FSid and a space, so the args still fill the same placeholders; the
// line goes to the log of the user FUserNum.
void TKernel::WriteFmtProtocol(const std::string& format,
                               std::initializer_list<text::FormatArg> args) {
  FUsrMgr->WriteLineFmtLog(FUserNum, std::to_string(FSid) + " " + format, args);
}

// The cover gets only the raw pointer, so the shared_ptr is kept in calc_stack_session_ to hold
// the session alive while the cover uses it; with no cover, the call leaves everything as it was.
void TKernel::PointCalcStackAt(std::shared_ptr<db::Session> session) {
  if (pkgDocfCalcCallStackCover == nullptr) return;  // RequireCalcStack says so
  pkgDocfCalcCallStackCover->SetSession(session.get());
  calc_stack_session_ = std::move(session);
}

// Reads the stack's log at the given level, converts it into the refresh table, return code and
// text, and writes one user-log entry per audit found in the entries, against the kept session;
// returns the converted log's count.
int32_t TKernel::ReadCalcStackLog(int level, int32_t& return_code, Variant& refresh_doc_list,
                                  std::string& text) {
  const std::vector<std::optional<forms::CalcLogEntry>> entries =
      forms::ReadCalcLog(pkgDocfCalcCallStackCover->Log(CallStack, level));
  forms::CalcLogOutputs log = forms::ConvertCalcLog(entries);
  for (const CalcLogAudit& audit : CalcLogAudits(entries)) {
    FUsrMgr->LogUser(FUserNum, "Выполнение функции", audit.document_id, calc_stack_session_.get(),
                     audit.object_name);
  }
  refresh_doc_list = log.table.SaveToVariant(true);
  return_code = log.return_code;
  text = std::move(log.text);
  return log.count;
}

int32_t TKernel::DocFCalcGetFunctionList(int32_t dockind_id, Variant& list) {
  list = Variant();
  // An unregistered caller gets kSqlEof, not an error, and the list stays empty.
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    list = forms::FunctionList(statements_.documents.QGetFunctionList, dockind_id);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("796. SQL ошибка при получении списка доступных функций типа(папки) : ") +
        e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFCalcStackAdd(const std::string& function_name, int32_t document_id,
                                  int32_t docprop_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    // RequireCalcStack checks the cover and CallStack before the add, so a failure there is
    // reported like a failed AddCall, as kSqlError with the function name in the protocol.
    forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
    pkgDocfCalcCallStackCover->AddCall(CallStack, function_name, document_id, "", docprop_id, 1,
                                       1, 0);
    return kOk;
  } catch (const std::exception& e) {
    WriteFmtProtocol(
        "Error during DocFCalcStackAdd(...) [ошибка при добавлении функции %s в стек вызовов] : %s",
        {core::ClientText(function_name), std::string(e.what())});
    return kSqlError;
  }
}

int32_t TKernel::DocFCalcStackManage(int32_t command, std::string& responce, int32_t& return_code,
                                     Variant& refresh_doc_list, int32_t session_num) {
  responce.clear();  // the log's text goes to the protocol only
  return_code = 0;
  refresh_doc_list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // An unknown session_num fails before any command runs, and the protocol line records both the
  // command and the number.
  bool found = false;
  std::shared_ptr<db::Session> session = FindNumberedSession(session_num, found);
  if (!found) {
    WriteFmtProtocol("Error during DocFCalcStackManage(%d) : %d", {command, session_num});
    return kKernelFailure;
  }
  int32_t result = 0;
  try {
    std::string text;
    switch (command) {
      case kCreate:
        if (pkgDocfCalcCallStackCover != nullptr) {
          // The open stack would stay in its session's package state, out of reach.
          try {
            pkgDocfCalcCallStackCover->FreeStack(CallStack);
          } catch (const std::exception&) {
          }
          pkgDocfCalcCallStackCover.reset();
        }
        pkgDocfCalcCallStackCover = std::make_unique<core::TDocfCalcCallStackCover>();
        PointCalcStackAt(session);
        CallStack = pkgDocfCalcCallStackCover->NewStack();
        break;
      // The result is what Run returns; the log is then read at full level only to fill
      // return_code and refresh_doc_list, and its text is dropped, unlike command 5.
      case kRun:
        PointCalcStackAt(session);
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        FUsrMgr->LogUser(FUserNum, "Запуск функций", -1, calc_stack_session_.get(),
                         "stack=" + std::to_string(CallStack));
        WriteUserProtocol("Запуск функций", true);
        result = pkgDocfCalcCallStackCover->Run(CallStack, 1);
        WriteUserProtocol("Обработано");
        ReadCalcStackLog(kFullLogLevel, return_code, refresh_doc_list, text);
        break;
      // After the free, both the cover and the kept session are dropped, so commands 2, 4 and 5
      // have nothing to work on until command 1 runs again.
      case kFree:
        PointCalcStackAt(session);
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        pkgDocfCalcCallStackCover->FreeStack(CallStack);
        pkgDocfCalcCallStackCover.reset();
        calc_stack_session_.reset();
        break;
      // The client's reading uses the lower level, and its result is the log's count rather than a
      // Run result.
      case kLog:
        PointCalcStackAt(session);
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        result = ReadCalcStackLog(kClientLogLevel, return_code, refresh_doc_list, text);
        break;
      case kLogToProtocol:
        PointCalcStackAt(session);
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        result = ReadCalcStackLog(kFullLogLevel, return_code, refresh_doc_list, text);
        // The text reaches the protocol only if it has a character other than space, tab, CR or
        // LF; a text of just "\r\n" writes nothing.
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
          WriteFmtProtocol("Results of execute pkgDocfCalcCallStackCover.Log(%d)\r\n%s",
                           {CallStack, text});
        }
        break;
      case kNothing:
      default:
        break;
    }
  } catch (const std::exception& e) {
    WriteFmtProtocol("Error during DocFCalcStackManage(%d) : %s", {command, std::string(e.what())});
    return kSqlError;
  }
  return result;
}

// Level is passed unchanged to DocfGetViewField; a client registered without packages has no
// pkgValues, so it gets kSqlError with the message in the protocol.
int32_t TKernel::DocfCalcView(int32_t document_id, int32_t prop_id, int32_t Level,
                              Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    if (pkgValues == nullptr) {
      throw std::runtime_error("PKG_VALUES: клиент зарегистрирован без пакетов");
    }
    list = forms::ViewFieldList(pkgValues->DocfGetViewField(document_id, prop_id, Level));
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("784. SQL ошибка при вычислении иностранного поля(frgn) : ") +
                      e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

// A failure here is written to the protocol and returned as kSqlError, without the HandleSqlError
// call the other methods make.
int32_t TKernel::DocFDeleteCalcValues(int32_t document_id, int32_t value_repeat) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    forms::DeleteCalcValues(statements_.values.qDocFDeleteCalcValues, document_id, value_repeat);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("788. SQL ошибка при удалении временных значений документа : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
