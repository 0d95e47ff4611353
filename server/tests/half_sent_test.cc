// talvex-server against half-sent messages before any registration, over raw sockets from many
// loopback addresses, each connection renewed as the server closes it: the administrator logs
// in from 127.0.0.1 while 8 addresses x 64 connections, and while 254 addresses x 64 (16,256),
// hold the first half of a request, the half-sent part of the broker's pool leaving threads to
// the others; and while 16 greetings from 127.0.0.1 itself stop after their first 10,000
// octets, since a request takes its place among its address's only once whole.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/file_limit.h"
#include "platform/orb/testing/half_sent_crowd.h"
#include "platform/orb/testing/raw_giop.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using namespace std::chrono_literals;
using orb::testing::GiopRequest;
using orb::testing::HalfSentCrowd;
using orb::testing::LoopbackAddresses;

constexpr int kPerAddress = 64;  // MaxHostConnections' default: each address at its bound
// Only against a hang: every wait ends as soon as what it waits for is there.
constexpr auto kHang = 120s;

class HalfSentTest : public ServerClientTest {
 protected:
  // Starts the server; messages may take `seconds` to come whole.
  void Start(int seconds) {
    WriteClientSettings(DwordSetting("HalfSentSeconds", seconds));
    StartServer();
  }

  // The administrator's login from 127.0.0.1: its result, or -1 when it did not come (a hung
  // call ends when TearDown ends the server).
  int32_t AdminLogin() {
    logins_.push_back(std::async(std::launch::async, [this] {
      kernel::testing::Registration registration;
      auto kernel = LogIn("admin", kernel::testing::kAdminPassword, &registration);
      kernel->Call<&remote::IKernel::DisconnectUser>();
      return registration.result;
    }));
    if (logins_.back().wait_for(kHang) != std::future_status::ready) return -1;
    return logins_.back().get();
  }

  // The first half of a kernel's CreateInstance.
  static std::string HalfACreateInstance() {
    GiopRequest create(1, "KernelFactory", "CreateInstance");
    create.body().String("Kernel");
    const std::string message = create.Message();
    return message.substr(0, message.size() / 2);
  }

  // Waits until the crowd has been renewed `times` (against a hang only).
  static bool RenewedAtLeast(const HalfSentCrowd& crowd, std::size_t times) {
    const auto until = std::chrono::steady_clock::now() + kHang;
    while (crowd.Renewed() < times && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(50ms);
    }
    return crowd.Renewed() >= times;
  }

  std::vector<std::future<int32_t>> logins_;
};

// A message's deadline far off: only the part of the pool leaves the logins their threads.
TEST_F(HalfSentTest, TheAdministratorLogsInWhileEightAddressesHoldHalfSentMessages) {
  Start(3600);
  HalfSentCrowd crowd("127.0.0.1", port_, LoopbackAddresses(2, 9), kPerAddress, HalfACreateInstance());
  EXPECT_EQ(AdminLogin(), 0);
  // The crowd stays: those the part closed came again, and the administrator logs in again.
  EXPECT_TRUE(RenewedAtLeast(crowd, 1));
  EXPECT_EQ(AdminLogin(), 0);
  EXPECT_TRUE(HasLineWith("заняли предел потоков брокера — 128"));
}

TEST_F(HalfSentTest, TheAdministratorLogsInWhile16256ConnectionsOf254AddressesHoldHalfSentMessages) {
  constexpr long kConnections = 254 * kPerAddress;
  if (host::RaiseOpenFileLimit() < kConnections + 1024) {
    GTEST_SKIP() << "the descriptors' hard limit is below " << kConnections + 1024;
  }
  Start(3600);
  HalfSentCrowd crowd("127.0.0.1", port_, LoopbackAddresses(2, 255), kPerAddress, HalfACreateInstance());
  EXPECT_EQ(AdminLogin(), 0);
  EXPECT_TRUE(RenewedAtLeast(crowd, 1));
  EXPECT_EQ(AdminLogin(), 0);
}

TEST_F(HalfSentTest, HalfSentGreetingsFromTheAdministratorsAddressKeepNoLoginOut) {
  Start(1);
  // 16 greetings, MaxUnregisteredCalls of them, to one kernel, each stopping after its first
  // 10,000 octets: past omniORB's first buffer, so that each is dispatched and its rest waited
  // for until the message's deadline closes its connection.
  const std::unique_ptr<remote::TKernelStub> kernel = NewKernel();
  GiopRequest greeting(1, orb::testing::AddressOf(kernel->object()).key, "WellcomeNN");
  greeting.body().WString(std::u16string(10000, u'a'));
  constexpr int kGreetings = 16;
  HalfSentCrowd crowd("127.0.0.1", port_, {"127.0.0.1"}, kGreetings,
                      greeting.Message().substr(0, 10000));
  EXPECT_EQ(AdminLogin(), 0);
  // Each closed at its deadline came again; the administrator still logs in.
  EXPECT_TRUE(RenewedAtLeast(crowd, kGreetings));
  EXPECT_EQ(AdminLogin(), 0);
  EXPECT_TRUE(HasLineWith("Запрос WellcomeNN (адрес 127.0.0.1) прерван, соединение закрыто: сообщение "
                       "не пришло целиком за 1 с"));
}

}  // namespace
}  // namespace talvex::testing
