#pragma once
// A packaged PL/SQL routine described as data: its package, name, parameters in PL/SQL order
// with bind types and modes, and its result. Every wrapper method is one such declaration; the
// anonymous block that calls the routine (db::PackageCall) and the instances the call hands
// back are derived from it, never written by hand.
#include <optional>
#include <string>
#include <vector>

#include "platform/db/data_type.h"
#include "platform/db/package_call.h"

namespace talvex::core {

using db::ParamMode;

struct PackageParam {
  std::string name;  // as the package declares it, e.g. "DOCUMENT_ID$", "PATH#"
  // otInteger, otFloat, otString, otDate, otObject, otCLOB, otCursor or otBoolean (an IN
  // integer bind that the block turns into a PL/SQL BOOLEAN).
  db::DataType type;
  ParamMode mode = ParamMode::kIn;
  // The Oracle type of an object parameter ("T_NUMBER_LIST").
  std::string object_type;
  // True when the method makes the instance and hands it back; false when the caller
  // supplies it.
  bool new_instance = false;
};

struct PackageRoutine {
  std::string package;  // "DOCUMENTS"
  std::string name;     // "GET_EFFECTIVE_PERMISSIONS"
  // Whether the call runs under the wrapper's own lock.
  bool locking = false;
  // The function's result type; none for a procedure.
  std::optional<db::DataType> result;
  // For an object result: the type of the instance the method makes.
  std::string result_object_type;
  std::vector<PackageParam> params;
};

// Parameter helpers for the declaration tables.
inline PackageParam In(std::string name, db::DataType type) {
  return {std::move(name), type, ParamMode::kIn, "", false};
}
inline PackageParam Out(std::string name, db::DataType type) {
  return {std::move(name), type, ParamMode::kOut, "", false};
}
inline PackageParam InOut(std::string name, db::DataType type) {
  return {std::move(name), type, ParamMode::kInOut, "", false};
}
// An instance of `type` that the caller supplies: read by the routine, or, IN OUT, filled.
inline PackageParam CallerObject(std::string name, std::string type,
                                 ParamMode mode = ParamMode::kIn) {
  return {std::move(name), db::otObject, mode, std::move(type), false};
}
// An instance of `type` that the method makes, binds and hands to the caller.
inline PackageParam NewObject(std::string name, std::string type) {
  return {std::move(name), db::otObject, ParamMode::kInOut, std::move(type), true};
}
// A CLOB that the method hands back as the routine leaves it (a new locator in Oracle).
inline PackageParam NewClob(std::string name) {
  return {std::move(name), db::otCLOB, ParamMode::kInOut, "", true};
}

// A package in the declaration tables: its routines share its name and its lock rule.
struct PackageDecl {
  std::string name;
  bool locking;

  PackageRoutine Procedure(std::string routine, std::vector<PackageParam> params) const {
    return {name, std::move(routine), locking, std::nullopt, "", std::move(params)};
  }
  PackageRoutine Function(std::string routine, db::DataType result,
                          std::vector<PackageParam> params) const {
    return {name, std::move(routine), locking, result, "", std::move(params)};
  }
  // A function whose result is an instance of `type` that the method makes.
  PackageRoutine ObjectFunction(std::string routine, std::string type,
                                std::vector<PackageParam> params) const {
    return {name, std::move(routine), locking, db::otObject, std::move(type), std::move(params)};
  }
};

// Declares the routine's call on `call`: its result and its parameters in PL/SQL order.
void DeclareCall(db::PackageCall& call, const PackageRoutine& routine);

// The anonymous block that a call of the routine runs (db::PackageCall::Text).
std::string BlockText(const PackageRoutine& routine);

}  // namespace talvex::core
