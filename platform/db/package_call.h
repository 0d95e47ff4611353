#pragma once
// PackageCall: one call of a routine of a PL/SQL package, as the package wrappers make it: the
// arguments go into bind variables, an anonymous block calls the routine with named notation,
// and the result and the OUT values come back in the variables.
//
//   PackageCall call(&session);
//   call.Reset("DOCUMENTS", "GET_EFFECTIVE_PERMISSIONS");
//   call.SetResultType(otFloat);
//   call.AddParameter("OWNER_TYPE", otInteger);
//   call.AddParameter("GET_FORCE", otBoolean);
//   call.SetValue("OWNER_TYPE", 2);
//   call.SetValue("GET_FORCE", false);
//   call.Execute();
//   double permissions = call.Result().AsFloat();
//
// The block is written line by line (Text()):
//   declare                                        -- only with BOOLEAN parameters
//     GET_FORCE boolean;
//   begin
//     GET_FORCE := sys.diutil.int_to_bool(:GET_FORCE);
//     :function_result := "DOCUMENTS"."GET_EFFECTIVE_PERMISSIONS"(
//       OWNER_TYPE => :OWNER_TYPE,
//       GET_FORCE => GET_FORCE);
//   end;
// with a single parameter on the call line, and ";" right after the name without parameters.
// BOOLEAN parameters cannot travel in bind variables: each is an integer variable (1, 0 or
// NULL) turned into a local BOOLEAN; they are IN only.
//
// In the database a package is a schema and its routines are functions, or procedures when
// they have OUT or IN OUT parameters (a function's result is then the procedure's OUT
// parameter "return"). Cursor results and OUT cursors arrive in the bound queries fetched
// whole; object results fill the bound instances.
//
// Belongs to one thread at a time; calls are independent (Reset forgets everything).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/data_type.h"
#include "platform/db/query.h"
#include "platform/db/value.h"

namespace talvex::db {

class ObjectValue;
class Session;

enum class ParamMode { kIn, kOut, kInOut };

class PackageCall {
 public:
  // The variable that holds a function's result.
  static constexpr char kResult[] = "function_result";

  explicit PackageCall(Session* session = nullptr);

  void SetSession(Session* session);
  Session* GetSession() const;

  // Starts a call of package.routine, named as the package declares them ("DOCUMENTS",
  // "GET_ROLE_ID"), forgetting the previous call's parameters and values.
  void Reset(std::string_view package, std::string_view routine);
  // Makes the call a function call with a result of this type (for otObject and otCursor,
  // bind the instance to kResult).
  void SetResultType(DataType type);
  // Declares the next parameter in PL/SQL order. DbError for a BOOLEAN that is not IN, a name
  // given twice, or an unsupported type.
  void AddParameter(std::string_view name, DataType type, ParamMode mode = ParamMode::kIn);

  // The value of an IN or IN OUT parameter (a BOOLEAN one: true, false, or NULL); DbError for
  // an OUT parameter or an unknown name.
  void SetValue(std::string_view name, const Value& value);
  // Instances for object and cursor parameters and results (kResult); they must outlive
  // Execute.
  void BindObject(std::string_view name, ObjectValue* object);
  void BindCursor(std::string_view name, Query* cursor);

  // Builds the block and runs it; errors as Query::Execute.
  void Execute();
  // After Execute: the function's result, and the value of an OUT or IN OUT parameter.
  Value Result() const;
  Value Output(std::string_view name) const;

  // The block as Execute builds it.
  std::string Text() const;

 private:
  struct Parameter {
    std::string name;
    DataType type;
    ParamMode mode;
  };
  const Parameter& Find(std::string_view name) const;

  Query query_;
  std::string package_;
  std::string routine_;
  std::optional<DataType> result_;
  std::vector<Parameter> parameters_;
};

}  // namespace talvex::db
