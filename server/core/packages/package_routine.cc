#include "server/core/packages/package_routine.h"

namespace talvex::core {

namespace {

// "NAME => :NAME", or "NAME => NAME" for a BOOLEAN, whose local the block declares.
std::string Argument(const PackageParam& p) {
  return p.name + " => " + (p.type == BindType::kBoolean ? "" : ":") + p.name;
}

}  // namespace

std::vector<std::string> BlockLines(const PackageRoutine& routine) {
  std::vector<std::string> lines;
  bool has_booleans = false;
  for (const PackageParam& p : routine.params) has_booleans |= p.type == BindType::kBoolean;
  if (has_booleans) {
    lines.push_back("declare");
    for (const PackageParam& p : routine.params)
      if (p.type == BindType::kBoolean) lines.push_back("  " + p.name + " boolean;");
  }
  lines.push_back("begin");
  for (const PackageParam& p : routine.params)
    if (p.type == BindType::kBoolean)
      lines.push_back("  " + p.name + " := sys.diutil.int_to_bool(:" + p.name + ");");

  std::string call = "  ";
  if (routine.result) call += std::string(":") + kFunctionResult + " := ";
  call += "\"" + routine.package + "\".\"" + routine.name + "\"";
  const std::vector<PackageParam>& params = routine.params;
  if (params.empty()) {
    lines.push_back(call + ";");
  } else if (params.size() == 1) {
    lines.push_back(call + "(" + Argument(params[0]) + ");");
  } else {
    lines.push_back(call + "(");
    for (size_t i = 0; i < params.size(); ++i)
      lines.push_back("    " + Argument(params[i]) + (i + 1 < params.size() ? "," : ");"));
  }
  lines.push_back("end;");
  return lines;
}

db::DataType VariableType(BindType type) {
  switch (type) {
    case BindType::kInteger: return db::otInteger;
    case BindType::kFloat: return db::otFloat;
    case BindType::kString: return db::otString;
    case BindType::kDate: return db::otDate;
    case BindType::kObject: return db::otObject;
    case BindType::kClob: return db::otCLOB;
    case BindType::kCursor: return db::otCursor;
    case BindType::kBoolean: return db::otInteger;
  }
  return db::otString;
}

}  // namespace talvex::core
