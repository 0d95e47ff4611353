#pragma once
// Test support: the counts of an interface table (its own operations, not its base's), to be
// compared with totals counted from the interface's published table by other means.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/orb/operation.h"

namespace talvex::remote::testing {

struct Census {
  int operations = 0;
  int without_parameters = 0;
  int without_result = 0;
  std::map<std::pair<orb::Direction, orb::WireType>, int> parameters;
  std::map<orb::WireType, int> results;
};

inline Census CensusOf(const orb::InterfaceDecl& decl) {
  Census census;
  for (const orb::Operation& op : decl.operations) {
    ++census.operations;
    if (op.param_count == 0) ++census.without_parameters;
    for (const orb::Param& p : op.Params()) ++census.parameters[{p.direction, p.type}];
    if (op.result.present) {
      ++census.results[op.result.type];
    } else {
      ++census.without_result;
    }
  }
  return census;
}

// An operation's declaration as the table writes it, "in(i32), out(var) -> i32" ("-> none"
// without a result), for readable comparisons.
inline std::string Signature(const orb::Operation& op) {
  static constexpr const char* kTypes[] = {"i32", "hresult", "wstr", "var", "chr",
                                           "u8",  "f32",     "f64",  "date"};
  static constexpr const char* kDirections[] = {"in", "out", "inout"};
  std::string text;
  for (const orb::Param& p : op.Params()) {
    if (!text.empty()) text += ", ";
    text += std::string(kDirections[static_cast<int>(p.direction)]) + "(" +
            kTypes[static_cast<int>(p.type)] + ")";
  }
  text += text.empty() ? "-> " : " -> ";
  text += op.result.present ? kTypes[static_cast<int>(op.result.type)] : "none";
  return text;
}

// The first operation that its own name (or the name in all capitals) does not reach, or
// whose name another operation already has; "" when every name reaches its own operation.
inline std::string FirstMisroutedName(const orb::InterfaceDecl& decl) {
  std::set<std::string> seen;
  for (const orb::Operation& op : decl.operations) {
    std::string upper = op.name;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    if (orb::FindOperation(decl, op.name) != &op || orb::FindOperation(decl, upper) != &op ||
        !seen.insert(upper).second) {
      return op.name;
    }
  }
  return "";
}

}  // namespace talvex::remote::testing
