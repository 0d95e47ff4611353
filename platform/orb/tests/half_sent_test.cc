// Half-sent messages on connections that no registered client's request came on, seen with raw
// sockets from several addresses: past the part of the pool they may hold, the oldest is shut at
// each new connection's look, and a whole request is served meanwhile; a header that never
// comes whole is shut by the sweep, the rest of a request by omniORB at the message's deadline,
// while a registered client's connection is left alone; and the lines reach the refusal log.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/orb/broker.h"
#include "platform/orb/connection_gate.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/refusal_log_file.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/tests/echo.h"
#include "platform/orb/unregistered_connections.h"

namespace talvex::orb::testing {
namespace {

using namespace std::chrono_literals;

// Every connection of the part's server is served by its pool, half of which is the part.
constexpr char kPoolThreads[] = "6";
constexpr int kPart = 3;
constexpr int kMessageSeconds = 1;
// Only against a hang: every wait below ends as soon as what it waits for is there.
constexpr auto kHang = 30s;

// The first octets of a message header.
const std::string kHalfHeader("GIOP\x01\x02", 6);

// A registered client's object, standing for the host's timer too: Status(0) answers the
// half-sent messages omniORB serves now, Status(1) sweeps and answers how many it shut.
class Probe final : public IPlainEcho {
 public:
  explicit Probe(Broker& broker) : broker_(broker) { NoteRegistered(nullptr); }
  int32_t Status(int32_t sweep, std::string&, int32_t& code) override {
    code = sweep != 0 ? static_cast<int32_t>(broker_.ShutExcessConnections())
                      : static_cast<int32_t>(FollowedConnections()->HalfSent());
    return 0;
  }

 private:
  Broker& broker_;
};

void RegisterProbe(Broker& broker) {
  RegisterEchoFactories();
  RegisterFactory({"ProbeFactory", "Probe", "IDL:TalvexTest/ProbeFactory:1.0", kPlainEchoIid,
                   [&broker] { return std::make_unique<Probe>(broker); }});
}

class HalfSentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    refusal_log_ = new RefusalLogFile;
    RegisterEchoInterfaces();
    part_server_ = new ServerProcess(
        [](Broker& broker) {
          RegisterProbe(broker);
          broker.SetHalfSentPoolPercent(50);
          broker.SetRefusalLog(refusal_log_->Writer());
        },
        {"-ORBthreadPerConnectionPolicy", "0", "-ORBmaxServerThreadPoolSize", kPoolThreads});
    late_server_ = new ServerProcess([](Broker& broker) {
      RegisterProbe(broker);
      broker.SetHalfSentSeconds(kMessageSeconds);
      broker.SetRefusalLog(refusal_log_->Writer());
    });
    client_ = new Broker(args_.argc, args_.argv);
  }
  static void TearDownTestSuite() {
    delete client_;
    delete late_server_;
    delete part_server_;
    delete refusal_log_;
  }

  static ObjectAddress FactoryOf(ServerProcess& server, const char* name) {
    CORBA::Object_var factory = client_->orb()->string_to_object(server.Ior(name).c_str());
    return AddressOf(factory);
  }
  static std::unique_ptr<PlainEchoStub> NewProbe(ServerProcess& server) {
    CORBA::Object_var factory = client_->orb()->string_to_object(server.Ior("ProbeFactory").c_str());
    std::unique_ptr<Stub> stub = CreateRemoteObject(factory, "Probe", kPlainEchoIid);
    return std::unique_ptr<PlainEchoStub>(dynamic_cast<PlainEchoStub*>(stub.release()));
  }
  static int32_t Ask(PlainEchoStub& probe, int32_t sweep) {
    std::string text;
    int32_t code = -1;
    EXPECT_EQ(probe.Call<&IPlainEcho::Status>(sweep, text, code), 0);
    return code;
  }
  static std::unique_ptr<RawConnection> Connect(ServerProcess& server, const std::string& from) {
    const ObjectAddress factory = FactoryOf(server, "EchoFactory");
    return std::make_unique<RawConnection>(factory.host, factory.port, from);
  }
  // A whole CreateInstance of an echo object; with `cut`, its first `cut` octets alone.
  static std::string CreateInstance(ServerProcess& server, std::size_t name_octets = 4,
                                    std::size_t cut = 0) {
    GiopRequest request(++request_id_, FactoryOf(server, "EchoFactory").key, "CreateInstance");
    request.body().String("Echo" + std::string(name_octets - 4, ' '));
    const std::string message = request.Message();
    return cut == 0 ? message : message.substr(0, cut);
  }
  static bool Served(ServerProcess& server, RawConnection& connection) {
    connection.Send(CreateInstance(server));
    const std::optional<GiopReply> reply = connection.Receive(kHang);
    return reply.has_value() && reply->status == 0;
  }

  static inline LoopbackArgs args_;
  static inline RefusalLogFile* refusal_log_ = nullptr;
  static inline ServerProcess* part_server_ = nullptr;
  static inline ServerProcess* late_server_ = nullptr;
  static inline Broker* client_ = nullptr;
  static inline uint32_t request_id_ = 0;
};

TEST_F(HalfSentTest, PastThePartTheOldestIsShutAtEachLookWhileAWholeRequestIsServed) {
  auto probe = NewProbe(*part_server_);
  ASSERT_EQ(Ask(*probe, 0), 0);
  // The part filled, one connection after the other, each from an address of its own.
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < kPart; ++i) {
    held.push_back(Connect(*part_server_, "127.0.0." + std::to_string(10 + i)));
    held.back()->Send(kHalfHeader);
    const auto until = std::chrono::steady_clock::now() + kHang;
    while (Ask(*probe, 0) != i + 1 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(Ask(*probe, 0), i + 1);
  }
  // Five more, past the six threads of the pool: each look shuts the oldest, so the first three
  // go, then two of the five.
  for (int i = kPart; i < kPart + 5; ++i) {
    held.push_back(Connect(*part_server_, "127.0.0." + std::to_string(10 + i)));
    const std::string request = CreateInstance(*part_server_);
    held.back()->Send(request.substr(0, request.size() / 2));
  }
  for (int i = 0; i < kPart; ++i) EXPECT_TRUE(held[i]->ClosedByPeer(kHang)) << i;
  std::size_t closed = kPart;
  const auto until = std::chrono::steady_clock::now() + kHang;
  while (closed < 5 && std::chrono::steady_clock::now() < until) {
    for (std::size_t i = kPart; i < held.size(); ++i) {
      if (held[i] != nullptr && held[i]->ClosedByPeer(10ms)) {
        held[i].reset();
        ++closed;
      }
    }
  }
  EXPECT_EQ(closed, 5u);
  EXPECT_EQ(Ask(*probe, 0), kPart);

  // A whole request from another address finds a thread; at its look its message was whole, not
  // half-sent, so it shut none of the others.
  const auto whole = Connect(*part_server_, "127.0.0.30");
  EXPECT_TRUE(Served(*part_server_, *whole));
  EXPECT_EQ(Ask(*probe, 0), kPart);
  const std::vector<std::string> lines = refusal_log_->Lines("заняли предел потоков брокера — 3", kHang);
  ASSERT_FALSE(lines.empty());
  // Of one of the three oldest (two looks may write their lines in either order).
  EXPECT_TRUE(lines.front().starts_with("Соединение с адреса 127.0.0.1")) << lines.front();
}

TEST_F(HalfSentTest, ALateMessageIsShutEitherRoadWhileARegisteredClientsConnectionStays) {
  auto probe = NewProbe(*late_server_);
  ASSERT_EQ(Ask(*probe, 0), 0);
  // A registered client's connection: a request to a registered object came on it.
  const ObjectAddress probe_address = AddressOf(probe->object());
  const auto registered = Connect(*late_server_, "127.0.0.40");
  GiopRequest status(++request_id_, probe_address.key, "Status");
  status.body().Long(0);
  registered->Send(status.Message());
  ASSERT_TRUE(registered->Receive(kHang).has_value());
  registered->Send(kHalfHeader);

  // The rest of a request whose header and first 8 KiB came: omniORB gives up at the deadline,
  // with no sweep.
  const auto body = Connect(*late_server_, "127.0.0.41");
  body->Send(CreateInstance(*late_server_, 24 << 10, 16 << 10));
  EXPECT_TRUE(body->ClosedByPeer(kHang));
  EXPECT_FALSE(refusal_log_
                   ->Lines("Запрос CreateInstance (адрес 127.0.0.41) прерван, соединение закрыто: "
                           "сообщение не пришло целиком за 1 с",
                           kHang)
                   .empty());

  // A header that never comes whole: the sweep sees it and shuts it once late.
  const auto header = Connect(*late_server_, "127.0.0.42");
  header->Send(kHalfHeader);
  bool shut = false;
  const auto until = std::chrono::steady_clock::now() + kHang;
  while (!shut && std::chrono::steady_clock::now() < until) {
    Ask(*probe, 1);
    shut = header->ClosedByPeer(100ms);
  }
  EXPECT_TRUE(shut);
  EXPECT_FALSE(refusal_log_
                   ->Lines("Соединение с адреса 127.0.0.42 закрыто: сообщение не пришло целиком за 1 с",
                           kHang)
                   .empty());

  // The registered client's connection stays, and serves its next request once it comes whole.
  EXPECT_FALSE(registered->ClosedByPeer(0ms));
  registered->Send(status.Message().substr(6));
  const std::optional<GiopReply> reply = registered->Receive(kHang);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 0u);
}

}  // namespace
}  // namespace talvex::orb::testing
