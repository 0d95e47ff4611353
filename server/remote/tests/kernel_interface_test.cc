/*
 * Checks the kernel interface's table against totals counted apart from this code, then checks
 * name routing, a few fixed positions, and registration under its IID. All three tests read the
 * same KernelInterface() table through the helpers in interface_tally.h and share no state.
 */
#include "server/remote/kernel_interface.h"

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
constexpr int kOperations = 165;
// Operations whose param_count is 0.
constexpr int kWithoutParameters = 11;
// Keyed by direction and type; the map comparison fails on any extra pair or differing count.
// These counts add up to 517 parameters.
const std::map<std::pair<Direction, WireType>, int> kParameters = {
    {{Direction::kIn, WireType::kWideString}, 78},  {{Direction::kIn, WireType::kLong}, 222},
    {{Direction::kIn, WireType::kVariant}, 50},     {{Direction::kIn, WireType::kChar}, 5},
    {{Direction::kIn, WireType::kSingle}, 2},       {{Direction::kIn, WireType::kDate}, 4},
    {{Direction::kOut, WireType::kWideString}, 41}, {{Direction::kOut, WireType::kLong}, 31},
    {{Direction::kOut, WireType::kVariant}, 78},    {{Direction::kOut, WireType::kDate}, 4},
    {{Direction::kInOut, WireType::kLong}, 2},
};
// 80 HRESULT, 78 long and 1 variant result, plus the 6 operations without a result (kWithoutResult
// below), give the 165 operations.
const std::map<WireType, int> kResults = {
    {WireType::kHresult, 80}, {WireType::kLong, 78}, {WireType::kVariant, 1}};
constexpr int kWithoutResult = 6;

TEST(KernelInterface, TableHasTheDeclaredOperationsAndParameters) {
  const orb::InterfaceDecl& kernel = KernelInterface();
  EXPECT_STREQ(kernel.repository_id, "IDL:TalvexServer/IKernel:1.0");
  EXPECT_STREQ(kernel.iid, "C7585411-A5B2-11D4-A930-00104B4C0819");
  EXPECT_TRUE(kernel.dual);
  EXPECT_EQ(kernel.base, &orb::AppServerInterface());
  // The operation count is checked by the table's size; TallyOf's own operation count would give
  // the same number.
  ASSERT_EQ(kernel.operations.size(), static_cast<std::size_t>(kOperations));

  const testing::Tally tally = testing::TallyOf(kernel);
  EXPECT_EQ(tally.parameters, kParameters);
  EXPECT_EQ(tally.results, kResults);
  EXPECT_EQ(tally.without_parameters, kWithoutParameters);
  EXPECT_EQ(tally.without_result, kWithoutResult);
}

TEST(KernelInterface, EveryNameReachesItsOwnOperation) {
  const orb::InterfaceDecl& kernel = KernelInterface();
  // Requires each name and its all-capitals form to reach that same operation, and no two names to
  // match once capitalised.
  EXPECT_EQ(testing::FirstMisroutedName(kernel), "");
  EXPECT_STREQ(kernel.operations.front().name, "Commit");
  // Besides the first and last places, index 71 pins one place inside the table.
  EXPECT_STREQ(kernel.operations[71].name, "DocFSearchXmlFetch");
  EXPECT_STREQ(kernel.operations.back().name, "DocFGetPropertiesRbnList");
  // Names from the other interfaces must find nothing here.
  for (const char* foreign : {"GetVocList", "Get_Light", "Light", "UnregisterUser"}) {
    EXPECT_EQ(orb::FindOperation(kernel, foreign), nullptr) << foreign;
  }
}

TEST(KernelInterface, RegisteredUnderItsIid) {
  // Also checks that the stub created for the IID is a TKernelStub.
  testing::ExpectRegistered<IKernel, TKernelStub>(
      kKernelIid, "IDL:TalvexServer/IKernel:1.0", KernelInterface());
}

}  // namespace
}  // namespace talvex::remote
