#pragma once
// A packaged PL/SQL routine described as data: its package, name, parameters in PL/SQL order
// with bind types and modes, and its result. Every wrapper method is one such declaration;
// the anonymous block that calls the routine and the bind variables it needs are derived from
// it, never written by hand.
#include <optional>
#include <string>
#include <vector>

#include "platform/db/data_type.h"

namespace talvex::core {

// How a parameter travels. kBoolean goes as an integer bind (1, 0 or NULL) and is turned into
// a PL/SQL BOOLEAN inside the block.
enum class BindType { kInteger, kFloat, kString, kDate, kObject, kClob, kCursor, kBoolean };

enum class ParamMode { kIn, kOut, kInOut };

struct PackageParam {
  std::string name;  // as the package declares it, e.g. "DOCUMENT_ID$", "PATH#"
  BindType type;
  ParamMode mode = ParamMode::kIn;
  // The Oracle type of an object parameter ("T_NUMBER_LIST").
  std::string object_type;
  // True when the method makes the instance (object or CLOB locator) and hands it back;
  // false when the caller supplies it.
  bool new_instance = false;
};

struct PackageRoutine {
  std::string package;  // "DOCUMENTS"
  std::string name;     // "GET_EFFECTIVE_PERMISSIONS"
  // Whether the call runs under the wrapper's own lock.
  bool locking = false;
  // The function's result type; none for a procedure.
  std::optional<BindType> result;
  // For an object result: the type of the instance the method makes.
  std::string result_object_type;
  std::vector<PackageParam> params;
};

// Parameter helpers for the declaration tables.
inline PackageParam In(std::string name, BindType type) {
  return {std::move(name), type, ParamMode::kIn, "", false};
}
inline PackageParam Out(std::string name, BindType type) {
  return {std::move(name), type, ParamMode::kOut, "", false};
}
inline PackageParam InOut(std::string name, BindType type) {
  return {std::move(name), type, ParamMode::kInOut, "", false};
}
// An instance of `type` that the caller supplies: read by the routine, or, IN OUT, filled.
inline PackageParam CallerObject(std::string name, std::string type,
                                 ParamMode mode = ParamMode::kIn) {
  return {std::move(name), BindType::kObject, mode, std::move(type), false};
}
// An instance of `type` that the method makes, binds and hands to the caller.
inline PackageParam NewObject(std::string name, std::string type) {
  return {std::move(name), BindType::kObject, ParamMode::kInOut, std::move(type), true};
}

// A package in the declaration tables: its routines share its name and its lock rule.
struct PackageDecl {
  std::string name;
  bool locking;

  PackageRoutine Procedure(std::string routine, std::vector<PackageParam> params) const {
    return {name, std::move(routine), locking, std::nullopt, "", std::move(params)};
  }
  PackageRoutine Function(std::string routine, BindType result,
                          std::vector<PackageParam> params) const {
    return {name, std::move(routine), locking, result, "", std::move(params)};
  }
  // A function whose result is an instance of `type` that the method makes.
  PackageRoutine ObjectFunction(std::string routine, std::string type,
                                std::vector<PackageParam> params) const {
    return {
        name, std::move(routine), locking, BindType::kObject, std::move(type), std::move(params)};
  }
};

// A CLOB locator that the method makes, binds and hands to the caller.
inline PackageParam NewClob(std::string name) {
  return {std::move(name), BindType::kClob, ParamMode::kInOut, "", true};
}

// The name of the bind variable that receives a function's result.
inline constexpr const char* kFunctionResult = "function_result";

// The anonymous block that calls the routine with named notation, one string per line (no
// trailing blanks): "declare" and one local per BOOLEAN parameter when there are any, "begin",
// the BOOLEAN conversions through sys.diutil.int_to_bool, the call, "end;".
std::vector<std::string> BlockLines(const PackageRoutine& routine);

// The access layer's variable type for a bind type (BOOLEAN travels as an integer).
db::DataType VariableType(BindType type);

}  // namespace talvex::core
