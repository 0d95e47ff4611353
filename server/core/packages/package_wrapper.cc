#include "server/core/packages/package_wrapper.h"

#include <stdexcept>

namespace talvex::core {

void PackageWrapper::SetSession(db::Session* session) { query_.SetSession(session); }

db::Session* PackageWrapper::GetSession() const { return query_.GetSession(); }

CallResult PackageWrapper::Call(const PackageRoutine& routine,
                                const std::vector<db::Value>& in_values) {
  if (!routine.locking) return CallUnlocked(routine, in_values);
  std::lock_guard guard(lock_);
  return CallUnlocked(routine, in_values);
}

CallResult PackageWrapper::CallUnlocked(const PackageRoutine& routine,
                                        const std::vector<db::Value>& in_values) {
  query_.DeleteVariables();
  query_.SetSQL("");
  if (routine.result) query_.DeclareVariable(kFunctionResult, VariableType(*routine.result));

  size_t next_in = 0;
  for (const PackageParam& p : routine.params) {
    query_.DeclareVariable(p.name, VariableType(p.type));
    if (p.mode == ParamMode::kOut) continue;
    // A wrong count is a mistake in a wrapper method, not in its caller's data.
    if (next_in == in_values.size())
      throw std::logic_error("too few values for " + routine.package + "." + routine.name);
    const db::Value& value = in_values[next_in++];
    if (p.type == BindType::kBoolean && !value.IsNull())
      query_.SetVariable(p.name, value.AsBoolean() ? 1 : 0);
    else
      query_.SetVariable(p.name, value);
  }
  if (next_in != in_values.size())
    throw std::logic_error("too many values for " + routine.package + "." + routine.name);

  for (const std::string& line : BlockLines(routine)) query_.AddSQL(line);
  query_.Execute();

  CallResult out;
  if (routine.result) out.result = query_.GetVariable(kFunctionResult);
  for (const PackageParam& p : routine.params)
    if (p.mode != ParamMode::kIn) out.outs.push_back(query_.GetVariable(p.name));
  query_.Close();
  return out;
}

}  // namespace talvex::core
