// The calculation call stack of DOCF_CALC_CALL_STACK_COVER, the calculation functions of a
// kind and a computed (VIEW) property's rows.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "server/core/log/client_text.h"
#include "server/core/packages/docf_calc_call_stack_cover.h"
#include "server/core/packages/pkg_values.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/calc_functions.h"
#include "server/forms/calc_stack_log.h"

namespace talvex::docformz {
namespace {

// DocFCalcStackManage's commands.
enum CalcCommand : int32_t {
  kOpen = 1,
  kRun = 2,
  kClose = 3,
  kLog = 4,
  kLogToProtocol = 5,
};
// How much the log tells: the client's reading (command 4) and the run's (commands 2 and 5).
constexpr int kClientLogLevel = 1, kFullLogLevel = 4;

}  // namespace

void TDocFormz::DropCalcStack() {
  pkgDocfCalcCallStackCover.reset();
  calc_stack_session_.reset();
}

int32_t TDocFormz::ReadCalcStackLog(int level, int32_t& return_code, Variant& refresh_doc_list,
                                    std::string& text) {
  forms::CalcLogOutputs log = forms::ConvertCalcLog(
      forms::ReadCalcLog(pkgDocfCalcCallStackCover->Log(CallStack, level)));
  refresh_doc_list = log.table.SaveToVariant(true);
  return_code = log.return_code;
  text = std::move(log.text);
  return log.count;
}

int32_t TDocFormz::DocFCalcStackManage(int32_t command, std::string& responce,
                                       int32_t& return_code, Variant& refresh_doc_list,
                                       int32_t session_num) {
  responce.clear();  // never filled: the log's text goes to the protocol only
  return_code = 0;
  refresh_doc_list = Variant();
  if (!Registered()) return kSqlEof;
  bool found = false;
  std::shared_ptr<db::Session> session = FindNumberedSession(session_num, found);
  if (!found) {
    WriteFmtProtocol("Error during DocFCalcStackManage(%d) : %d", {command, session_num});
    return kSessionFailure;
  }
  int32_t result = 0;
  try {
    std::string text;
    switch (command) {
      case kOpen: {
        if (pkgDocfCalcCallStackCover != nullptr) {
          throw std::runtime_error("pkgDocfCalcCallStackCover currently created");
        }
        // Kept only once the stack exists, so that a failed open leaves none behind.
        auto wrapper = std::make_unique<core::TDocfCalcCallStackCover>();
        wrapper->SetSession(session.get());
        CallStack = wrapper->NewStack();
        pkgDocfCalcCallStackCover = std::move(wrapper);
        calc_stack_session_ = std::move(session);
        break;
      }
      case kRun:
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        result = pkgDocfCalcCallStackCover->Run(CallStack, 1);
        ReadCalcStackLog(kFullLogLevel, return_code, refresh_doc_list, text);
        break;
      case kClose:
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        pkgDocfCalcCallStackCover->FreeStack(CallStack);
        DropCalcStack();
        break;
      case kLog:
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        result = ReadCalcStackLog(kClientLogLevel, return_code, refresh_doc_list, text);
        break;
      case kLogToProtocol:
        // Without a stack there is no log to read.
        forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
        result = ReadCalcStackLog(kFullLogLevel, return_code, refresh_doc_list, text);
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
          WriteFmtProtocol("Results of execute pkgDocfCalcCallStackCover.Log(%d)\r\n%s",
                           {CallStack, text});
        }
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    WriteFmtProtocol("Error during DocFCalcStackManage(%d) : %s", {command, std::string(e.what())});
    return kSqlError;
  }
  return result;
}

int32_t TDocFormz::DocFCalcStackAdd(const std::string& function_name, int32_t document_id,
                                    int32_t docprop_id) {
  if (!Registered()) return kSqlEof;
  try {
    forms::RequireCalcStack(pkgDocfCalcCallStackCover.get(), CallStack);
    // The name is a bound value: the stack's RUN decides what, if anything, it names.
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

int32_t TDocFormz::DocFCalcGetFunctionList(int32_t dockind_id, Variant& list) {
  list = Variant();
  return Operation(
      {.message = "796. SQL ошибка при получении списка доступных функций типа(папки) : ",
       .handle = true},
      [&] {
        list = forms::FunctionList(statements_.documents.QGetFunctionList, dockind_id);
        return kOk;
      });
}

int32_t TDocFormz::DocfCalcView(int32_t document_id, int32_t prop_id, int32_t Level,
                                Variant& list) {
  list = Variant();
  return Operation({.message = "784. SQL ошибка при вычислении иностранного поля(frgn) : ",
                    .handle = true},
                   [&] {
                     list = forms::ViewFieldList(
                         PkgValues->DocfGetViewField(document_id, prop_id, Level));
                     return kOk;
                   });
}

}  // namespace talvex::docformz
