/*
 * Checks the document forms interface's declaration against totals counted from its published
 * table and against chosen operations. The tests cover its identity fields and tallies, and lookup
 * by name: case-insensitive, reaching the base's operations, and finding nothing for other names.
 * They also cover the exact declarations of operations whose wire form is easy to get wrong, the
 * failure of every operation on an object that overrides nothing, and its registration with its
 * stub. Named wraps FindOperation and throws on a miss, so a mistyped case name fails the test
 * instead of dereferencing null.
 */
#include "server/remote/docformz_interface.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/orb/app_server.h"
#include "platform/orb/binding.h"
#include "platform/orb/errors.h"
#include "server/remote/stubs.h"
#include "server/remote/tests/interface_tally.h"

namespace talvex::remote {
namespace {

using orb::Direction;
using orb::Param;
using orb::ResultDecl;
using orb::WireType;

// Totals counted from the interface's published table, independently of this code.
constexpr int kOperations = 100;
constexpr int kWithoutParameters = 6;
// Counts each parameter by direction and wire type: 21+148+46+3+1 = 219 ins, 17+25+57+2 = 101 outs
// and 2 in,outs.
const std::map<std::pair<Direction, WireType>, int> kParameters = {
    {{Direction::kIn, WireType::kWideString}, 21}, {{Direction::kIn, WireType::kLong}, 148},
    {{Direction::kIn, WireType::kVariant}, 46},    {{Direction::kIn, WireType::kChar}, 3},
    {{Direction::kIn, WireType::kDate}, 1},        {{Direction::kOut, WireType::kWideString}, 17},
    {{Direction::kOut, WireType::kLong}, 25},      {{Direction::kOut, WireType::kVariant}, 57},
    {{Direction::kOut, WireType::kDate}, 2},       {{Direction::kInOut, WireType::kLong}, 2},
};
// 12 HRESULT results plus 81 long results plus the 7 operations without a result give 100, the
// value of kOperations.
const std::map<WireType, int> kResults = {{WireType::kHresult, 12}, {WireType::kLong, 81}};
constexpr int kWithoutResult = 7;

const orb::Operation& Named(const char* name) {
  const orb::Operation* op = orb::FindOperation(DocFormzInterface(), name);
  if (op == nullptr) throw std::runtime_error(std::string("no operation ") + name);
  return *op;
}

TEST(DocFormzInterface, TableHasTheDeclaredOperationsAndParameters) {
  const orb::InterfaceDecl& docformz = DocFormzInterface();
  EXPECT_STREQ(docformz.repository_id, "IDL:TalvexServer/IDocFormz:1.0");
  EXPECT_STREQ(docformz.iid, "F3433DF7-6645-11D6-AC5A-00C0265C6E31");
  EXPECT_TRUE(docformz.dual);
  EXPECT_EQ(docformz.base, &orb::AppServerInterface());
  // ASSERT ends the test on a wrong size, before the tally below runs against the wrong table.
  ASSERT_EQ(docformz.operations.size(), static_cast<std::size_t>(kOperations));

  const testing::Tally tally = testing::TallyOf(docformz);
  EXPECT_EQ(tally.parameters, kParameters);
  EXPECT_EQ(tally.results, kResults);
  EXPECT_EQ(tally.without_parameters, kWithoutParameters);
  EXPECT_EQ(tally.without_result, kWithoutResult);
}

TEST(DocFormzInterface, EveryNameReachesItsOwnOperation) {
  const orb::InterfaceDecl& docformz = DocFormzInterface();
  EXPECT_EQ(testing::FirstMisroutedName(docformz), "");
  // The property travels as two operations in the place of its declaration.
  EXPECT_STREQ(docformz.operations.front().name, "DocPInsertEvent");
  EXPECT_STREQ(docformz.operations[27].name, "RegisterUser");
  EXPECT_STREQ(docformz.operations[59].name, "Get_Light");
  EXPECT_STREQ(docformz.operations[60].name, "Set_Light");
  EXPECT_STREQ(docformz.operations[97].name, "DisconnectUser");
  EXPECT_STREQ(docformz.operations.back().name, "RebuldTree");
  // Lookup ignores case: both spellings must reach the same entry as the exact name, compared by
  // address.
  for (const char* other_case : {"DOCFGETSTATUS", "docfgetstatus"}) {
    EXPECT_EQ(orb::FindOperation(docformz, other_case), &Named("DocFGetStatus")) << other_case;
  }
  // Light is the property's own name, which has no entry since it travels as Get_Light and
  // Set_Light; the others belong to other objects or are near misses.
  for (const char* foreign : {"Light", "GetVocList", "WellcomeNN", "UnregisterUser"}) {
    EXPECT_EQ(orb::FindOperation(docformz, foreign), nullptr) << foreign;
  }
  // The data-provider operations come from the base.
  EXPECT_NE(orb::FindOperation(docformz, "AS_GetProviderNames"), nullptr);
}

// Declarations whose wire form is easy to get wrong: outs declared before later ins, in,out
// values, char (not octet), DATE (a double, not a float), statuses carried as plain outs, and
// results typed HRESULT.
TEST(DocFormzInterface, EdgeDeclarationsKeepTheirWireForm) {
  using namespace orb::decl;
  // States one operation's expected declaration with the same decl helpers the table uses, so the
  // comparison goes item by item.
  struct Case {
    const char* name;
    std::vector<Param> params;
    ResultDecl result;
  };
  const Case cases[] = {
      {"DocFInsertDocument", {in(i32), out(i32), in(i32)}, ret(i32)},
      {"DocFGetNavList", {in(i32), in(i32), out(var), in(i32)}, ret(i32)},
      {"DocFSetStatus", {in(i32), in(i32), out(wstr), in(i32), in(chr), in(i32)}, ret(i32)},
      {"DocFGetDocumentInfo",
       {in(i32), inout(i32), out(wstr), out(wstr), out(wstr), out(i32), out(var), out(i32),
        out(i32), out(date), in(i32)},
       ret(i32)},
      {"DocFSearchXmlFetch",
       {in(wstr), in(i32), in(i32), in(i32), in(var), in(i32), out(var), out(i32), out(i32),
        in(var), in(wstr), in(wstr), inout(i32), in(i32), in(i32)},
       ret(i32)},
      {"DocFSearchXMLValueFetch",
       {in(wstr), in(i32), in(i32), in(i32), in(var), in(i32), out(var), out(i32), out(i32),
        in(i32), in(wstr), in(wstr), in(wstr), in(var), in(var), out(i32)},
       ret(i32)},
      {"DocFDeleteDocument", {in(i32), in(var), in(chr)}, ret(i32)},
      {"DocFGetSortedValuesViewList",
       {in(i32), in(var), in(var), out(var), in(i32), in(i32), in(i32), in(chr)},
       ret(i32)},
      {"LoadLastXML", {in(date), out(var), out(var), out(var)}, ret(i32)},
      {"DocFGetLastStatusEvent", {in(i32), out(i32), out(i32), out(date)}, ret(i32)},
      {"DocPInsertProperties", {in(i32), in(var), in(var), out(wstr), out(i32)}, none},
      {"DocPInsertPropEvents", {in(var), out(i32), out(wstr)}, none},
      {"DocFGetSqlFromXml", {in(wstr), out(wstr), out(wstr)}, ret(hresult)},
      {"DocFGetNumSession", {}, ret(hresult)},
      {"GetStatusFromPack", {in(i32)}, ret(i32)},
      {"RegisterUser", {in(i32), in(i32), in(i32)}, ret(i32)},
      {"Get_Light", {}, ret(i32)},
      {"Set_Light", {in(i32)}, none},
      {"Commit", {}, none},
      {"CommitSession", {in(i32)}, none},
      {"DisconnectUser", {}, none},
      {"UserNotification", {}, ret(i32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const orb::Operation& op = Named(c.name);
    EXPECT_STREQ(op.name, c.name);
    // ASSERT returns from the whole test on a count mismatch, before the loop can index op.params
    // beyond its length; the cases after it then go unchecked.
    ASSERT_EQ(op.param_count, c.params.size());
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      EXPECT_EQ(op.params[i].direction, c.params[i].direction) << "parameter " << i;
      EXPECT_EQ(op.params[i].type, c.params[i].type) << "parameter " << i;
    }
    // The result type is compared only when the case declares one, so operations declared with
    // none, such as Commit, are checked just for its absence.
    EXPECT_EQ(op.result.present, c.result.present);
    if (c.result.present) {
      EXPECT_EQ(op.result.type, c.result.type);
    }
  }
}

// Until the document forms object overrides them, every operation fails the call and names
// itself (the client gets NO_IMPLEMENT).
TEST(DocFormzInterface, UnbuiltOperationsFailNamingThemselves) {
  // Deriving without any override leaves every call on IDocFormz's default bodies.
  struct Unbuilt final : IDocFormz {};
  Unbuilt object;
  for (const orb::Operation& op : DocFormzInterface().operations) {
    // Sized for the largest parameter list plus one more slot, so any operation in the table fits;
    // InitSlots prepares them for this operation before the call.
    std::array<orb::Value, orb::kMaxParams + 1> slots;
    orb::InitSlots(op, slots.data());
    try {
      op.invoke(object, slots.data());
      // Reached only if invoke returns normally; an exception of any other type escapes the loop
      // and fails the test.
      ADD_FAILURE() << op.name << " ran";
    } catch (const orb::NotImplemented& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Operation not implemented: ") + op.name);
    }
  }
}

// Passes the iid, repository id and declaration together with the interface and stub types, all of
// which must belong to the document forms object.
TEST(DocFormzInterface, RegisteredUnderItsIid) {
  testing::ExpectRegistered<IDocFormz, TDocFormzStub>(
      kDocFormzIid, "IDL:TalvexServer/IDocFormz:1.0", DocFormzInterface());
}

}  // namespace
}  // namespace talvex::remote
