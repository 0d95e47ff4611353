/*
 * Builds and runs one anonymous PL/SQL block that calls a package routine with named notation,
 * using a single Query for the bind variables. The order is Reset, then SetResultType and
 * AddParameter, then SetValue and the Bind calls, then Execute, and only after it Result and
 * Output. parameters_ keeps the declaration order, and Text follows that order when it writes the
 * arguments. Text is rebuilt on every Execute from package_, routine_, result_ and parameters_.
 */
#include "platform/db/package_call.h"

#include <algorithm>

#include "platform/db/errors.h"
#include "platform/db/sql_translate.h"

namespace talvex::db {

PackageCall::PackageCall(Session* session) : query_(session) {}

void PackageCall::SetSession(Session* session) { query_.SetSession(session); }
Session* PackageCall::GetSession() const { return query_.GetSession(); }

void PackageCall::Reset(std::string_view package, std::string_view routine) {
  query_.DeleteVariables();
  // Clearing the SQL together with the variables leaves no block from the previous call.
  query_.SetSQL("");
  package_ = package;
  routine_ = routine;
  result_.reset();
  parameters_.clear();
}

void PackageCall::SetResultType(DataType type) {
  query_.DeclareVariable(kResult, type);
  result_ = type;
}

void PackageCall::AddParameter(std::string_view name, DataType type, ParamMode mode) {
  // BOOLEAN parameters are passed in through an integer variable and a local BOOLEAN, and nothing
  // carries a value back out, so OUT and IN OUT are refused.
  if (type == otBoolean && mode != ParamMode::kIn) throw DbError("BOOLEAN parameters are IN only: " + std::string(name));
  if (query_.VariableIndex(name) >= 0) throw DbError("Parameter " + std::string(name) + " is given twice");
  // A BOOLEAN travels as an integer: the block turns it into a local BOOLEAN.
  query_.DeclareVariable(name, type == otBoolean ? otInteger : type);
  parameters_.push_back({std::string(name), type, mode});
}

const PackageCall::Parameter& PackageCall::Find(std::string_view name) const {
  // Names are compared after ASCII upper-casing, so "get_force" finds GET_FORCE.
  const std::string upper = internal::UpperAscii(name);
  auto it = std::find_if(parameters_.begin(), parameters_.end(),
                         [&](const Parameter& p) { return internal::UpperAscii(p.name) == upper; });
  if (it == parameters_.end()) throw DbError("Unknown parameter: " + std::string(name));
  return *it;
}

void PackageCall::SetValue(std::string_view name, const Value& value) {
  const Parameter& p = Find(name);
  if (p.mode == ParamMode::kOut) throw DbError("Parameter " + p.name + " is OUT only");
  if (p.type != otBoolean) {
    query_.SetVariable(name, value);
  } else {
    // An empty argument leaves the BOOLEAN NULL.
    const bool empty = value.IsNull() || (value.kind() == Value::Kind::kString && value.AsString().empty());
    query_.SetVariable(name, empty ? Value() : Value(value.AsBoolean() ? 1 : 0));
  }
}

void PackageCall::BindObject(std::string_view name, ObjectValue* object) { query_.BindObject(name, object); }
void PackageCall::BindCursor(std::string_view name, Query* cursor) { query_.BindCursor(name, cursor); }

std::string PackageCall::Text() const {
  std::vector<std::string> lines;
  const bool booleans =
      std::any_of(parameters_.begin(), parameters_.end(), [](const Parameter& p) { return p.type == otBoolean; });
  // The declare section is written only when some parameter is BOOLEAN, because otherwise it would
  // be empty.
  if (booleans) lines.push_back("declare");
  for (const Parameter& p : parameters_) {
    if (p.type == otBoolean) lines.push_back("  " + p.name + " boolean;");
  }
  lines.push_back("begin");
  for (const Parameter& p : parameters_) {
    if (p.type == otBoolean) lines.push_back("  " + p.name + " := sys.diutil.int_to_bool(:" + p.name + ");");
  }
  std::string call = "  ";
  if (result_) call += std::string(":") + kResult + " := ";
  // The package and routine names are double-quoted, so their case must match the declarations
  // exactly: "DOCUMENTS"."GET_ROLE_ID".
  call += "\"" + package_ + "\".\"" + routine_ + "\"";
  // A BOOLEAN argument names the local variable (GET_FORCE => GET_FORCE), while every other
  // argument uses its bind variable (OWNER_TYPE => :OWNER_TYPE).
  auto argument = [](const Parameter& p) { return p.name + " => " + (p.type == otBoolean ? "" : ":") + p.name; };
  if (parameters_.empty()) {
    lines.push_back(call + ";");
  } else if (parameters_.size() == 1) {
    lines.push_back(call + "(" + argument(parameters_[0]) + ");");
  } else {
    lines.push_back(call + "(");
    for (size_t i = 0; i < parameters_.size(); ++i) {
      // Every argument except the last ends with a comma, and the last one closes the call with
      // ");".
      lines.push_back("    " + argument(parameters_[i]) + (i + 1 < parameters_.size() ? "," : ");"));
    }
  }
  lines.push_back("end;");
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void PackageCall::Execute() {
  // A PackageCall that was never Reset has empty names and is refused here, before any SQL is
  // sent.
  if (package_.empty() || routine_.empty()) throw DbError("No routine to call: Reset names it");
  query_.SetSQL(Text());
  query_.Execute();
}

Value PackageCall::Result() const {
  if (!result_) throw DbError(package_ + "." + routine_ + " is called as a procedure: it has no result");
  return query_.GetVariable(kResult);
}

Value PackageCall::Output(std::string_view name) const {
  const Parameter& p = Find(name);
  // An IN parameter is refused here, but an IN OUT parameter is read back from its variable after
  // Execute.
  if (p.mode == ParamMode::kIn) throw DbError("Parameter " + p.name + " is IN only");
  return query_.GetVariable(name);
}

}  // namespace talvex::db
