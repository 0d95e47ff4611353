// talvex-server against one address's connections, over raw sockets: each half-sent message
// holds a thread (the server's first connections have threads of their own, and omniORB looks
// at each as it is accepted), so past MaxHostConnections a connection from that address is
// closed at once, while another address logs in; the refusal reaches the server log as a
// warning.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/orb/testing/raw_giop.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using namespace std::chrono_literals;
using orb::testing::GiopReply;
using orb::testing::GiopRequest;
using orb::testing::RawConnection;

constexpr int kHostConnections = 4;  // MaxHostConnections
// Only against a hang: every wait ends as soon as what it waits for is there.
constexpr auto kHang = 60s;

class HostConnectionsTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings(DwordSetting("MaxHostConnections", kHostConnections));
    StartServer();
  }

  std::unique_ptr<RawConnection> Connect(const std::string& from) {
    return std::make_unique<RawConnection>("127.0.0.1", port_, from);
  }
  // Whether a kernel is made over `connection`.
  bool Served(RawConnection& connection) {
    GiopRequest create(++request_id_, "KernelFactory", "CreateInstance");
    create.body().String("Kernel");
    connection.Send(create.Message());
    const std::optional<GiopReply> made = connection.Receive(kHang);
    return made.has_value() && made->status == 0;
  }

  uint32_t request_id_ = 0;
};

TEST_F(HostConnectionsTest, AnAddressPastItsBoundIsRefusedAtOnceWhileAnotherLogsIn) {
  // Two more than the bound, each with the first octets of a message header; those past it,
  // whichever come last, are closed at once.
  std::vector<std::unique_ptr<RawConnection>> holders;
  for (int i = 0; i < kHostConnections + 2; ++i) {
    holders.push_back(Connect("127.0.0.3"));
    holders.back()->Send(std::string("GIOP\x01\x02", 6));
  }
  const auto until = std::chrono::steady_clock::now() + kHang;
  while (holders.size() > kHostConnections && std::chrono::steady_clock::now() < until) {
    std::erase_if(holders, [](const auto& holder) { return holder->ClosedByPeer(10ms); });
  }
  ASSERT_EQ(holders.size(), static_cast<std::size_t>(kHostConnections));
  const auto late = Connect("127.0.0.3");
  EXPECT_TRUE(late->ClosedByPeer(kHang));

  kernel::testing::Registration registration;
  auto admin = LogIn("admin", kernel::testing::kAdminPassword, &registration);
  EXPECT_EQ(registration.result, 0);

  // Refused at the broker's look, or shut by the sweep when it came first: a line of the bound.
  int lines = 0;
  for (const std::string& line : Log()) {
    if (line.find(" адреса 127.0.0.3 ") == std::string::npos ||
        !line.ends_with("предел соединений с одного адреса — 4")) {
      continue;
    }
    ++lines;
    EXPECT_TRUE(line.starts_with("!|")) << line;  // a warning
  }
  EXPECT_GE(lines, 1);

  // The holders go: their address is served again.
  holders.clear();
  bool served = false;
  const auto again = std::chrono::steady_clock::now() + kHang;
  while (!served && std::chrono::steady_clock::now() < again) served = Served(*Connect("127.0.0.3"));
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace talvex::testing
