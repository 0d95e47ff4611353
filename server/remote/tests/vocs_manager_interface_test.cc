/*
 * Checks the IVocsManager table: its repository id and iid, the dual flag, the AppServer base, and
 * the parameter and result totals counted separately from the code. It also checks the order of
 * the operations, from GetVocList first to UserNotification last, two wire forms, lookup without
 * regard to letter case, and that names of other interfaces and a near spelling find nothing. The
 * last test checks that the interface is registered under its iid with its stub.
 */
#include "server/remote/vocs_manager_interface.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "platform/orb/app_server.h"
#include "server/remote/stubs.h"
#include "server/remote/tests/interface_tally.h"

namespace talvex::remote {
namespace {

using orb::Direction;
using orb::WireType;

// Totals counted from the interface's published table, independently of this code.
constexpr int kOperations = 10;
constexpr int kWithoutParameters = 2;
constexpr int kWithoutResult = 1;
const std::map<std::pair<Direction, WireType>, int> kParameters = {
    {{Direction::kIn, WireType::kLong}, 7},
    {{Direction::kIn, WireType::kWideString}, 7},
    {{Direction::kOut, WireType::kLong}, 1},
    {{Direction::kOut, WireType::kVariant}, 2},
};
// 8 + 1 operations with a result plus the one without gives 10, which is kOperations.
const std::map<WireType, int> kResults = {{WireType::kHresult, 8}, {WireType::kLong, 1}};

TEST(VocsManagerInterface, TableHasTheDeclaredOperationsAndParameters) {
  const orb::InterfaceDecl& vocs = VocsManagerInterface();
  EXPECT_STREQ(vocs.repository_id, "IDL:TalvexServer/IVocsManager:1.0");
  EXPECT_STREQ(vocs.iid, "6FB99941-4A54-11D8-ADAF-00C0265C6E31");
  EXPECT_TRUE(vocs.dual);
  EXPECT_EQ(vocs.base, &orb::AppServerInterface());

  const testing::Tally tally = testing::TallyOf(vocs);
  EXPECT_EQ(tally.operations, kOperations);
  EXPECT_EQ(tally.parameters, kParameters);
  EXPECT_EQ(tally.results, kResults);
  EXPECT_EQ(tally.without_parameters, kWithoutParameters);
  EXPECT_EQ(tally.without_result, kWithoutResult);
}

TEST(VocsManagerInterface, EveryNameReachesItsOwnOperationInItsPlace) {
  const orb::InterfaceDecl& vocs = VocsManagerInterface();
  EXPECT_EQ(testing::FirstMisroutedName(vocs), "");
  ASSERT_EQ(vocs.operations.size(), static_cast<std::size_t>(kOperations));
  EXPECT_STREQ(vocs.operations.front().name, "GetVocList");
  EXPECT_STREQ(vocs.operations[6].name, "RegisterUser");
  EXPECT_STREQ(vocs.operations.back().name, "UserNotification");
  // Lookup ignores letter case and returns a pointer into the table itself, so the comparison is
  // against the address of the first entry.
  EXPECT_EQ(orb::FindOperation(vocs, "getvoclist"), &vocs.operations.front());
  EXPECT_EQ(testing::WireForm(vocs.operations[1]), "in wstr, in wstr, in i32, out i32 -> hresult");
  EXPECT_EQ(testing::WireForm(vocs.operations[8]), "-> none");  // DisconnectUser
  // GetVocsList differs from GetVocList by one letter and must not match.
  for (const char* foreign : {"Get_Light", "Light", "UnregisterUser", "GetVocsList"}) {
    EXPECT_EQ(orb::FindOperation(vocs, foreign), nullptr) << foreign;
  }
}

TEST(VocsManagerInterface, RegisteredUnderItsIid) {
  testing::ExpectRegistered<IVocsManager, TVocsManagerStub>(
      kVocsManagerIid, "IDL:TalvexServer/IVocsManager:1.0", VocsManagerInterface());
}

}  // namespace
}  // namespace talvex::remote
