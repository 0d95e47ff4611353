#pragma once
// TDocfCalcCallStackCover: the wrapper of DOCF_CALC_CALL_STACK_COVER, the calculation call
// stack kept in the session's package state. Locking.
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TDocfCalcCallStackCover : public PackageWrapper {
 public:
  void AddCall(double stack_id, const std::string& func_name, double document_id,
               const std::string& path, double docprop_id, double pass_call_stack,
               double fatal_exception, double locked);
  void FreeStack(double stack_id);
  // A new "T_RESULT_FUNCTION_LIST": one entry per call run.
  db::ObjectValue Log(int stack_id, int log_level);
  int NewStack();
  int Run(int stack_id, int reset_check_point);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
