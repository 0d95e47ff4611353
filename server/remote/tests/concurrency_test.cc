// How each operation of the server's tables meets a call under way on its object: the
// keep-alives run beside it (their implementations must be safe from any thread meanwhile), the
// disconnections that end the client's registration cancel it, every other call is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/orb/operation.h"
#include "server/remote/tests/server_interfaces.h"

namespace talvex::remote {
namespace {

TEST(Concurrency, OnlyKeepAlivesRunBesideAndOnlyDisconnectionsCancel) {
  int beside = 0, cancelling = 0;
  for (const orb::InterfaceDecl* decl : testing::ServerInterfaces()) {
    for (const orb::InterfaceDecl* d = decl; d != nullptr; d = d->base) {
      for (const orb::Operation& op : d->operations) {
        SCOPED_TRACE(std::string(d->name) + "." + op.name);
        const std::string name = op.name;
        // The equipment object's disconnection only refreshes the tray hint: nothing to cancel.
        const bool ends_registration = name == "DisconnectUser" && d != &EquipmentInterface();
        EXPECT_EQ(op.concurrency == orb::Concurrency::kBeside, name == "UserNotification");
        EXPECT_EQ(op.concurrency == orb::Concurrency::kCancelsRunning, ends_registration);
        beside += op.concurrency == orb::Concurrency::kBeside;
        cancelling += op.concurrency == orb::Concurrency::kCancelsRunning;
      }
    }
  }
  // Six objects offer the keep-alive (not the equipment and report objects); seven end the
  // registration.
  EXPECT_EQ(beside, 6);
  EXPECT_EQ(cancelling, 7);
}

}  // namespace
}  // namespace talvex::remote
