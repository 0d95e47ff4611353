#pragma once
// Helpers for the interface table tests: totals of a table (its own operations, not its base's),
// to compare with totals counted from the interface's published table; one operation's wire form
// as a short text, for tables of cases; the check that every name reaches its own operation; and
// the check that RegisterInterfaces() put the interface's stub, repository id and skeleton under
// its IID.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/orb/operation.h"
#include "platform/orb/registry.h"
#include "platform/orb/stub.h"
#include "server/remote/registration.h"

namespace talvex::remote::testing {

struct Tally {
  int operations = 0;
  std::map<std::pair<orb::Direction, orb::WireType>, int> parameters;
  std::map<orb::WireType, int> results;
  int without_parameters = 0;
  int without_result = 0;
};

inline Tally TallyOf(const orb::InterfaceDecl& decl) {
  Tally tally;
  for (const orb::Operation& op : decl.operations) {
    ++tally.operations;
    if (op.param_count == 0) ++tally.without_parameters;
    for (const orb::Param& p : op.Params()) ++tally.parameters[{p.direction, p.type}];
    if (op.result.present) {
      ++tally.results[op.result.type];
    } else {
      ++tally.without_result;
    }
  }
  return tally;
}

inline const char* WireName(orb::WireType type) {
  switch (type) {
    case orb::WireType::kLong:
      return "i32";
    case orb::WireType::kHresult:
      return "hresult";
    case orb::WireType::kWideString:
      return "wstr";
    case orb::WireType::kVariant:
      return "var";
    case orb::WireType::kChar:
      return "chr";
    case orb::WireType::kOctet:
      return "u8";
    case orb::WireType::kSingle:
      return "f32";
    case orb::WireType::kDouble:
      return "f64";
    case orb::WireType::kDate:
      return "date";
  }
  return "?";
}

// "in i32, out var -> hresult"; "-> none" for an operation without parameters or result.
inline std::string WireForm(const orb::Operation& op) {
  static const char* const kDirections[] = {"in", "out", "inout"};
  std::string text;
  for (const orb::Param& p : op.Params()) {
    if (!text.empty()) text += ", ";
    text += kDirections[static_cast<int>(p.direction)];
    text += ' ';
    text += WireName(p.type);
  }
  if (!text.empty()) text += ' ';
  text += "-> ";
  text += op.result.present ? WireName(op.result.type) : "none";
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

// I's stub class TStub, repository id and skeleton are registered under iid, and the skeleton
// serves I's objects only.
template <class I, class TStub>
void ExpectRegistered(const char* iid, const char* repository_id, const orb::InterfaceDecl& decl) {
  RegisterInterfaces();  // again changes no look-up: the first registration of an IID wins
  EXPECT_EQ(orb::RepositoryIdOf(iid), std::optional<std::string>(repository_id));
  std::optional<orb::SkeletonClass> skeleton = orb::FindSkeleton(iid);
  ASSERT_TRUE(skeleton.has_value());
  EXPECT_EQ(skeleton->decl, &decl);
  struct Object final : I {};
  EXPECT_TRUE(skeleton->implemented_by(Object()));
  EXPECT_FALSE(skeleton->implemented_by(orb::RemoteObject()));
  std::unique_ptr<orb::Stub> stub = orb::CreateStub(iid, nullptr);
  EXPECT_NE(dynamic_cast<TStub*>(stub.get()), nullptr);
}

}  // namespace talvex::remote::testing
