/*
 * Checks the equipment interface's three declared operations one by one: name, wire form, position
 * and look-up. It also checks that names from other interfaces find nothing and that the interface
 * is registered under its IID.
 */
#include "server/remote/equipment_interface.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/orb/app_server.h"
#include "server/remote/stubs.h"
#include "server/remote/tests/interface_tally.h"

namespace talvex::remote {
namespace {

// The three operations are few enough to check whole: the provider's session number last, after
// its two lists; no keep-alive operation.
TEST(EquipmentInterface, TableHasTheDeclaredOperations) {
  const orb::InterfaceDecl& equipment = EquipmentInterface();
  EXPECT_STREQ(equipment.name, "IEquipment");
  EXPECT_STREQ(equipment.repository_id, "IDL:TalvexServer/IEquipment:1.0");
  EXPECT_STREQ(equipment.iid, "7B49E3C1-F5F6-4850-A0D6-CC95732F181F");
  EXPECT_TRUE(equipment.dual);
  EXPECT_EQ(equipment.base, &orb::AppServerInterface());
  // ASSERT keeps the loop below from indexing past a shorter table.
  ASSERT_EQ(equipment.operations.size(), 3u);

  const char* const expected[][2] = {
      {"Provider_Generic", "in var, out var, in var, out var, in i32 -> hresult"},
      {"DisconnectUser", "-> none"},
      {"RegisterUser", "in i32, in i32, in i32 -> hresult"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const orb::Operation& op = equipment.operations[i];
    EXPECT_STREQ(op.name, expected[i][0]);
    EXPECT_EQ(testing::WireForm(op), expected[i][1]) << op.name;
    // Look-up by the operation's own name must return this very entry, not an equal one elsewhere.
    EXPECT_EQ(orb::FindOperation(equipment, op.name), &op) << op.name;
  }
  // Neither the keep-alive nor the Light accessors belong to this interface.
  for (const char* foreign : {"UserNotification", "Get_Light", "Set_Light", "Light"}) {
    EXPECT_EQ(orb::FindOperation(equipment, foreign), nullptr) << foreign;
  }
}

TEST(EquipmentInterface, RegisteredUnderItsIid) {
  // Checks the registered stub is a TEquipmentStub.
  testing::ExpectRegistered<IEquipment, TEquipmentStub>(
      kEquipmentIid, "IDL:TalvexServer/IEquipment:1.0", EquipmentInterface());
}

}  // namespace
}  // namespace talvex::remote
