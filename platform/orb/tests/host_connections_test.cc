// What one peer host may hold of the broker's connections, seen with raw sockets against a
// server whose every connection shares a pool of six threads: half-sent messages of one host
// hold at most its bound of connections, and so of the pool's threads, while another host is
// served; a connection past the bound is closed as soon as its first octets come, one that sends
// nothing by the sweep (or by omniORB's look, when that comes first); and the refusals reach the
// refusal log.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/refusal_log_file.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/tests/echo.h"

namespace talvex::orb::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kHostConnections = 4;
// Every connection is served by the pool, whatever their number: its threads are the ones a
// host's half-sent messages could take from the others.
constexpr char kPoolThreads[] = "6";
// Only against a hang: every wait below ends as soon as what it waits for is there. Without the
// bound, the other host's request would wait here for omniORB's idle scan (180 s).
constexpr auto kHang = 30s;

class HostConnectionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    refusal_log_ = new RefusalLogFile;
    RegisterEchoInterfaces();
    server_ = new ServerProcess(
        [](Broker& broker) {
          RegisterEchoFactories();
          broker.SetHostConnectionLimit(kHostConnections);
          broker.SetRefusalLog(refusal_log_->Writer());
          // The host's timer, faster.
          std::thread([&broker] {
            for (;;) {
              broker.ShutExcessConnections();
              std::this_thread::sleep_for(20ms);
            }
          }).detach();
        },
        {"-ORBthreadPerConnectionPolicy", "0", "-ORBmaxServerThreadPoolSize", kPoolThreads});
    client_ = new Broker(args_.argc, args_.argv);
    CORBA::Object_var factory = client_->orb()->string_to_object(server_->Ior("EchoFactory").c_str());
    factory_ = AddressOf(factory);
  }
  static void TearDownTestSuite() {
    delete client_;
    delete server_;
    delete refusal_log_;
  }

  static std::unique_ptr<RawConnection> Connect(const std::string& from) {
    return std::make_unique<RawConnection>(factory_.host, factory_.port, from);
  }
  // Whether a new echo object is made over `connection`.
  static bool Served(RawConnection& connection) {
    GiopRequest request(++request_id_, factory_.key, "CreateInstance");
    request.body().String("Echo");
    connection.Send(request.Message());
    const std::optional<GiopReply> reply = connection.Receive(kHang);
    return reply.has_value() && reply->status == 0;
  }
  // The lines of the host's bound that name `host`, waited for (see RefusalLogFile::Lines).
  static std::vector<std::string> BoundLines(const std::string& host) {
    std::vector<std::string> lines = refusal_log_->Lines("адреса " + host + " ", kHang);
    std::erase_if(lines, [](const std::string& line) {
      return line.find("предел соединений с одного адреса — ") == std::string::npos;
    });
    return lines;
  }

  static inline LoopbackArgs args_;
  static inline RefusalLogFile* refusal_log_ = nullptr;
  static inline ServerProcess* server_ = nullptr;
  static inline Broker* client_ = nullptr;
  static inline ObjectAddress factory_;
  static inline uint32_t request_id_ = 0;
};

TEST_F(HostConnectionsTest, HalfSentHeadersHoldTheirHostsBoundWhileAnotherHostIsServed) {
  // Two more than the bound, each with the first octets of a message header: each holds a
  // thread of the pool while omniORB waits for the rest, but for those past the bound, whichever
  // come last, which are closed at once.
  std::vector<std::unique_ptr<RawConnection>> holders;
  for (int i = 0; i < kHostConnections + 2; ++i) {
    holders.push_back(Connect("127.0.0.1"));
    holders.back()->Send(std::string("GIOP\x01\x02", 6));
  }
  const auto until = std::chrono::steady_clock::now() + kHang;
  while (holders.size() > kHostConnections && std::chrono::steady_clock::now() < until) {
    std::erase_if(holders, [](const auto& holder) { return holder->ClosedByPeer(10ms); });
  }
  ASSERT_EQ(holders.size(), static_cast<std::size_t>(kHostConnections));
  // Refused at omniORB's look, or shut by the sweep when it came first: one line of the bound.
  const std::vector<std::string> refused = BoundLines("127.0.0.1");
  ASSERT_FALSE(refused.empty());
  EXPECT_TRUE(refused.front().ends_with("предел соединений с одного адреса — 4")) << refused.front();

  // Four of the six threads wait for headers; another host's request takes one of the others.
  const auto other = Connect("127.0.0.2");
  EXPECT_TRUE(Served(*other));
  // Past the bound, a whole request from the holders' host is closed too, unanswered.
  const auto late = Connect("127.0.0.1");
  EXPECT_FALSE(Served(*late));

  // The holders go: their host's connections are served again.
  holders.clear();
  bool served = false;
  const auto again = std::chrono::steady_clock::now() + kHang;
  while (!served && std::chrono::steady_clock::now() < again) {
    served = Served(*Connect("127.0.0.1"));
  }
  EXPECT_TRUE(served);
}

TEST_F(HostConnectionsTest, ConnectionsThatSendNothingPastTheBoundAreShutWhileTheOthersServe) {
  std::vector<std::unique_ptr<RawConnection>> served;
  for (int i = 0; i < kHostConnections; ++i) {
    served.push_back(Connect("127.0.0.3"));
    ASSERT_TRUE(Served(*served.back()));
  }
  // No octet of these comes: the sweep shuts them down, unless omniORB looked at one first
  // (it may look at a new connection before any octet comes) and refused it.
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(Connect("127.0.0.3"));
  for (const auto& connection : silent) EXPECT_TRUE(connection->ClosedByPeer(kHang));
  const std::vector<std::string> closed = BoundLines("127.0.0.3");
  ASSERT_FALSE(closed.empty());
  EXPECT_TRUE(closed.front().ends_with("предел соединений с одного адреса — 4")) << closed.front();

  for (const auto& connection : served) EXPECT_TRUE(Served(*connection));
}

}  // namespace
}  // namespace talvex::orb::testing
