#include "server/core/packages/docf_calc_call_stack_cover.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"DOCF_CALC_CALL_STACK_COVER", true};

const PackageRoutine kAddCall = kPackage.Procedure(
    "ADD_CALL", {In("STACK_ID", kFloat), In("FUNC_NAME", kString), In("DOCUMENT_ID", kFloat),
                 In("PATH#", kString), In("DOCPROP_ID", kFloat), In("PASS_CALL_STACK", kFloat),
                 In("FATAL_EXCEPTION", kFloat), In("LOCKED", kFloat)});
const PackageRoutine kFreeStack = kPackage.Procedure("FREE_STACK", {In("STACK_ID", kFloat)});
const PackageRoutine kLog = kPackage.ObjectFunction(
    "LOG", "T_RESULT_FUNCTION_LIST", {In("STACK_ID", kFloat), In("LOG_LEVEL", kFloat)});
const PackageRoutine kNewStack = kPackage.Function("NEW_STACK", kFloat, {});
const PackageRoutine kRun =
    kPackage.Function("RUN", kFloat, {In("STACK_ID", kFloat), In("RESET_CHECK_POINT", kFloat)});

}  // namespace

void TDocfCalcCallStackCover::AddCall(double stack_id, const std::string& func_name,
                                      double document_id, const std::string& path,
                                      double docprop_id, double pass_call_stack,
                                      double fatal_exception, double locked) {
  Call(kAddCall, {stack_id, func_name, document_id, path, docprop_id, pass_call_stack,
                  fatal_exception, locked});
}

void TDocfCalcCallStackCover::FreeStack(double stack_id) { Call(kFreeStack, {stack_id}); }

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
