// The caps that the server's interface tables declare for the VARIANT values they read.
#include "server/remote/variant_caps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/orb/operation.h"
#include "server/remote/tests/server_interfaces.h"

namespace talvex::remote {
namespace {

using testing::ServerInterfaces;

// The caps of the variants that an operation reads, in declaration order.
std::vector<uint32_t> ReadCaps(const orb::Operation& op) {
  std::vector<uint32_t> caps;
  for (const orb::Param& p : op.Params()) {
    if (p.type == orb::WireType::kVariant && p.direction != orb::Direction::kOut) {
      caps.push_back(p.max_elements);
    }
  }
  return caps;
}

// One request of 30 million empty anys took 2.9 GB before it was refused: whatever an operation
// reads, inherited ones included, a million elements are refused, and no variant is left
// without a cap (the smallest, a short row's, still holds a few values).
TEST(VariantCaps, NoVariantTheServerReadsAdmitsAMillionElements) {
  int variants = 0;
  uint32_t largest = 0;
  for (const orb::InterfaceDecl* decl : ServerInterfaces()) {
    for (const orb::InterfaceDecl* d = decl; d != nullptr; d = d->base) {
      for (const orb::Operation& op : d->operations) {
        for (uint32_t cap : ReadCaps(op)) {
          SCOPED_TRACE(std::string(d->name) + "." + op.name);
          EXPECT_GE(cap, caps::kShortRow);
          EXPECT_LT(cap, 1000000u);
          largest = std::max(largest, cap);
          ++variants;
        }
      }
    }
  }
  EXPECT_GT(variants, 100);
  EXPECT_EQ(largest, caps::Rows(24));  // the resources' parameter editor
}

// Operations that two objects offer under one name (the kernel's copies of the document forms,
// documents and report operations, the three generic providers) read the same shapes.
TEST(VariantCaps, AnOperationSharedByTwoInterfacesReadsItsVariantsAlike) {
  int shared = 0;
  for (const orb::InterfaceDecl* a : ServerInterfaces()) {
    for (const orb::InterfaceDecl* b : ServerInterfaces()) {
      if (a >= b) continue;
      for (const orb::Operation& op : a->operations) {
        const orb::Operation* other = orb::FindOperation(*b, op.name);
        if (other == nullptr || ReadCaps(op).empty()) continue;
        if (ReadCaps(op).size() != ReadCaps(*other).size()) continue;  // other parameters
        EXPECT_EQ(ReadCaps(op), ReadCaps(*other))
            << a->name << "." << op.name << " and " << b->name << "." << other->name;
        ++shared;
      }
    }
  }
  EXPECT_GT(shared, 20);
}

}  // namespace
}  // namespace talvex::remote
