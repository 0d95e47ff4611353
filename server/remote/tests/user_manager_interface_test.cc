/*
 * Checks the IUserManager table against totals counted separately from the code: identity fields,
 * the dual flag, the AppServer base, and parameter and result counts. Chosen operations must have
 * their exact wire form at fixed positions, such as mail_id before ct_item_id and the registration
 * operations at the end. Lookup must route each name to its own entry and find nothing for names
 * of other interfaces, and the interface must be registered under its iid with its stub.
 */
#include "server/remote/user_manager_interface.h"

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
constexpr int kOperations = 19;
// Two operations take no parameter.
constexpr int kWithoutParameters = 2;
// The counts sum to 39 parameters, and the map must match the tally exactly.
const std::map<std::pair<Direction, WireType>, int> kParameters = {
    {{Direction::kIn, WireType::kWideString}, 1}, {{Direction::kIn, WireType::kLong}, 23},
    {{Direction::kIn, WireType::kVariant}, 5},    {{Direction::kOut, WireType::kWideString}, 1},
    {{Direction::kOut, WireType::kLong}, 3},      {{Direction::kOut, WireType::kVariant}, 6},
};
// 2 + 16 operations with a result plus the one without gives 19, which is kOperations.
const std::map<WireType, int> kResults = {{WireType::kHresult, 2}, {WireType::kLong, 16}};
constexpr int kWithoutResult = 1;

TEST(UserManagerInterface, TableHasTheDeclaredOperationsAndParameters) {
  const orb::InterfaceDecl& users = UserManagerInterface();
  EXPECT_STREQ(users.name, "IUserManager");
  EXPECT_STREQ(users.repository_id, "IDL:TalvexServer/IUserManager:1.0");
  EXPECT_STREQ(users.iid, "A8FB0020-AA67-4743-A487-D963CA72ECD7");
  EXPECT_TRUE(users.dual);
  EXPECT_EQ(users.base, &orb::AppServerInterface());
  // Stops the test on a wrong size, so the position checks below cannot read past the table.
  ASSERT_EQ(users.operations.size(), static_cast<std::size_t>(kOperations));

  const testing::Tally tally = testing::TallyOf(users);
  EXPECT_EQ(tally.parameters, kParameters);
  EXPECT_EQ(tally.results, kResults);
  EXPECT_EQ(tally.without_parameters, kWithoutParameters);
  EXPECT_EQ(tally.without_result, kWithoutResult);
}

// mail_id before ct_item_id in the requests of the mail operations, the out values after the
// ins, the registration operations at the end with their own result types.
TEST(UserManagerInterface, OperationsHaveTheirDeclaredWireForm) {
  struct Case {
    std::size_t index;
    const char* name;
    const char* wire;
  };
  const Case cases[] = {
      {0, "GetClientsTreeLevel", "in i32, out var -> i32"},
      {1, "InsertContact", "in i32, in i32, in wstr, out i32 -> i32"},
      {3, "DeleteContact", "in i32, out wstr -> i32"},
      {9, "UpdateContactMail", "in i32, in i32, in var -> i32"},
      {10, "DeleteContactMail", "in i32, in i32 -> i32"},
      {11, "InsertContactMail", "in i32, in var, out i32 -> i32"},
      {12, "GetClientOwner", "in i32, out i32 -> i32"},
      {15, "RegisterUser", "in i32, in i32, in i32 -> hresult"},
      {16, "DisconnectUser", "-> none"},
      {17, "UserNotification", "-> i32"},
      {18, "GetUserRoleList", "in i32, out var -> hresult"},
  };
  const orb::InterfaceDecl& users = UserManagerInterface();
  for (const Case& c : cases) {
    ASSERT_LT(c.index, users.operations.size());
    const orb::Operation& op = users.operations[c.index];
    // The failure message prints the operation's one-based position next to its name.
    EXPECT_STREQ(op.name, c.name) << "#" << c.index + 1;
    EXPECT_EQ(testing::WireForm(op), c.wire) << c.name;
  }
}

TEST(UserManagerInterface, EveryNameReachesItsOwnOperation) {
  const orb::InterfaceDecl& users = UserManagerInterface();
  EXPECT_EQ(testing::FirstMisroutedName(users), "");
  // Provider_Generic belongs to IResources and UnregisterUser to IReportXls; neither may be found
  // in this table.
  for (const char* foreign : {"Get_Light", "Set_Light", "Light", "Provider_Generic", "GetVocList",
                              "UnregisterUser"}) {
    EXPECT_EQ(orb::FindOperation(users, foreign), nullptr) << foreign;
  }
}

TEST(UserManagerInterface, RegisteredUnderItsIid) {
  testing::ExpectRegistered<IUserManager, TUserManagerStub>(
      kUserManagerIid, "IDL:TalvexServer/IUserManager:1.0", UserManagerInterface());
}

}  // namespace
}  // namespace talvex::remote
