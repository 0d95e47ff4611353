#include "server/core/packages/docf_calc_call_stack_cover.h"

namespace talvex::core {

namespace {

using db::otFloat;
using db::otString;

const PackageDecl kPackage{"DOCF_CALC_CALL_STACK_COVER", true};

const PackageRoutine kAddCall = kPackage.Procedure(
    "ADD_CALL", {In("STACK_ID", otFloat), In("FUNC_NAME", otString), In("DOCUMENT_ID", otFloat),
                 In("PATH#", otString), In("DOCPROP_ID", otFloat), In("PASS_CALL_STACK", otFloat),
                 In("FATAL_EXCEPTION", otFloat), In("LOCKED", otFloat)});
const PackageRoutine kFreeStack = kPackage.Procedure("FREE_STACK", {In("STACK_ID", otFloat)});
const PackageRoutine kLog = kPackage.ObjectFunction(
    "LOG", "T_RESULT_FUNCTION_LIST", {In("STACK_ID", otFloat), In("LOG_LEVEL", otFloat)});
const PackageRoutine kNewStack = kPackage.Function("NEW_STACK", otFloat, {});
const PackageRoutine kRun =
    kPackage.Function("RUN", otFloat, {In("STACK_ID", otFloat), In("RESET_CHECK_POINT", otFloat)});

}  // namespace

void TDocfCalcCallStackCover::AddCall(double stack_id, const std::string& func_name,
                                      double document_id, const std::string& path,
                                      double docprop_id, double pass_call_stack,
                                      double fatal_exception, double locked) {
  Call(kAddCall, {stack_id, func_name, document_id, path, docprop_id, pass_call_stack,
                  fatal_exception, locked});
}

void TDocfCalcCallStackCover::FreeStack(double stack_id) { Call(kFreeStack, {stack_id}); }

db::ObjectValue TDocfCalcCallStackCover::Log(int stack_id, int log_level) {
  return std::move(Call(kLog, {stack_id, log_level}).objects[0]);
}

int TDocfCalcCallStackCover::NewStack() {
  return static_cast<int>(Call(kNewStack, {}).result.AsInteger());
}

int TDocfCalcCallStackCover::Run(int stack_id, int reset_check_point) {
  return static_cast<int>(Call(kRun, {stack_id, reset_check_point}).result.AsInteger());
}

std::vector<const PackageRoutine*> TDocfCalcCallStackCover::Routines() {
  return {&kAddCall, &kFreeStack, &kLog, &kNewStack, &kRun};
}

}  // namespace talvex::core
