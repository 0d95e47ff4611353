/*
 * Checks the IResources table against totals counted separately from the code. It checks the
 * identity fields, the dual flag and the AppServer base, then the counts of parameters by
 * direction and wire type and of results by type, then the exact wire form of chosen operations at
 * fixed positions. WireForm renders the parameters in declaration order and then "-> result". Name
 * lookup must reach each operation's own entry, names of other interfaces must find nothing, and
 * the interface must be registered under its iid with its stub.
 */
#include "server/remote/resources_interface.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "platform/orb/app_server.h"
#include "server/remote/stubs.h"
#include "server/remote/tests/interface_tally.h"

namespace talvex::remote {
namespace {

using orb::Direction;
using orb::WireType;

// Totals counted from the interface's published table, independently of this code.
constexpr int kOperations = 63;
// Four of the operations take no parameter.
constexpr int kWithoutParameters = 4;
// Compared as a whole map, so a pair that is missing here or counted differently fails. The counts
// sum to 144 parameters.
const std::map<std::pair<Direction, WireType>, int> kParameters = {
    {{Direction::kIn, WireType::kWideString}, 16}, {{Direction::kIn, WireType::kLong}, 72},
    {{Direction::kIn, WireType::kVariant}, 18},    {{Direction::kIn, WireType::kChar}, 1},
    {{Direction::kIn, WireType::kSingle}, 2},      {{Direction::kIn, WireType::kDouble}, 2},
    {{Direction::kOut, WireType::kWideString}, 9}, {{Direction::kOut, WireType::kLong}, 4},
    {{Direction::kOut, WireType::kVariant}, 20},
};
// 48 + 14 operations with a result plus the one without gives 63, which is kOperations.
const std::map<WireType, int> kResults = {{WireType::kHresult, 48}, {WireType::kLong, 14}};
constexpr int kWithoutResult = 1;

TEST(ResourcesInterface, TableHasTheDeclaredOperationsAndParameters) {
  const orb::InterfaceDecl& resources = ResourcesInterface();
  EXPECT_STREQ(resources.name, "IResources");
  EXPECT_STREQ(resources.repository_id, "IDL:TalvexServer/IResources:1.0");
  EXPECT_STREQ(resources.iid, "155AA091-C13A-11D5-ABD3-00C0265C6E31");
  EXPECT_TRUE(resources.dual);
  EXPECT_EQ(resources.base, &orb::AppServerInterface());
  // ASSERT rather than EXPECT, so a wrong size stops the test before the cases below index the
  // table.
  ASSERT_EQ(resources.operations.size(), static_cast<std::size_t>(kOperations));

  const testing::Tally tally = testing::TallyOf(resources);
  EXPECT_EQ(tally.parameters, kParameters);
  EXPECT_EQ(tally.results, kResults);
  EXPECT_EQ(tally.without_parameters, kWithoutParameters);
  EXPECT_EQ(tally.without_result, kWithoutResult);
}

// The declarations whose order or types are easy to get wrong: lists declared before the ins,
// single against double, char (not octet), the provider without a session number, role_code
// before param_id, the save operations' list orders, and the place of RegisterUser.
TEST(ResourcesInterface, OperationsHaveTheirDeclaredWireForm) {
  struct Case {
    std::size_t index;
    const char* name;
    const char* wire;
  };
  // index is zero-based; the failure message prints index + 1 as the operation's one-based
  // position.
  const Case cases[] = {
      {0, "GetMUList", "out var -> hresult"},
      {1, "AddMU", "-> hresult"},
      {4, "GetResourceCheckList", "out var, in i32, in i32 -> hresult"},
      {5, "AddResource", "in i32, in i32, out wstr, out wstr -> hresult"},
      {11, "GetZones", "out var -> i32"},
      {22, "SaveProcParams", "in var, in var, in var -> hresult"},
      {23, "GetResList", "out var, in i32, in i32 -> hresult"},
      {25, "SaveResources", "in var, in var -> hresult"},
      {26, "InsertResourse", "in i32, in wstr, out i32 -> hresult"},
      {32, "GetRoles", "in i32, in chr, out var -> hresult"},
      {34, "InsertParamRole", "in i32, in i32, in i32 -> hresult"},
      {37, "UpdateParamCanEditRole", "in i32, in i32, in i32 -> hresult"},
      {44, "SaveProcesses", "in var, in var, in var -> hresult"},
      {45, "ClearBlankParams", "-> hresult"},
      {48, "Provider_Generic", "in var, out var, in var, out var -> hresult"},
      {49, "GetResTreeDisplayValue", "in wstr, in i32, out wstr -> i32"},
      {50, "RegisterUser", "in i32, in i32, in i32 -> hresult"},
      {53, "GetSortedMUList", "out var, in i32 -> i32"},
      {55, "AddMURule", "in i32, in i32, in f32, in f32 -> i32"},
      {57, "UpdateMURule", "in i32, in i32, in i32, in f64, in f64 -> i32"},
      {61, "DisconnectUser", "-> none"},
      {62, "UserNotification", "-> i32"},
  };
  const orb::InterfaceDecl& resources = ResourcesInterface();
  for (const Case& c : cases) {
    // Guards the indexing, so a short table fails instead of reading out of range.
    ASSERT_LT(c.index, resources.operations.size());
    const orb::Operation& op = resources.operations[c.index];
    EXPECT_STREQ(op.name, c.name) << "#" << c.index + 1;
    EXPECT_EQ(testing::WireForm(op), c.wire) << c.name;
  }
}

TEST(ResourcesInterface, EveryNameReachesItsOwnOperation) {
  const orb::InterfaceDecl& resources = ResourcesInterface();
  EXPECT_EQ(testing::FirstMisroutedName(resources), "");
  // Lookup matches the declared spelling only: InsertResourse is in the table, and InsertResource
  // must find nothing.
  for (const char* foreign : {"Get_Light", "Set_Light", "Light", "GetVocList", "Commit",
                              "UnregisterUser", "InsertResource"}) {
    EXPECT_EQ(orb::FindOperation(resources, foreign), nullptr) << foreign;
  }
}

TEST(ResourcesInterface, RegisteredUnderItsIid) {
  testing::ExpectRegistered<IResources, TResourcesStub>(
      kResourcesIid, "IDL:TalvexServer/IResources:1.0", ResourcesInterface());
}

}  // namespace
}  // namespace talvex::remote
