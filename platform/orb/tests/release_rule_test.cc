// When a departed client's objects may go: the policy's rule, and the look at the process's
// sockets that tells whether the client's host still holds a connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/orb/peer_hosts.h"
#include "platform/orb/release_policy.h"

namespace talvex::orb {
namespace {

using namespace std::chrono_literals;

class Object final : public RemoteObject {
 public:
  Object(bool registered, bool gone) : gone_(gone) {
    if (registered) NoteRegistered(nullptr);
  }
  bool ClientGone() const override { return gone_; }

 private:
  bool gone_;
};

TEST(ReleaseRuleTest, ADepartedClientsObjectGoesOnceItsHostHoldsNoConnectionOrItsGraceEnds) {
  const GraceReleasePolicy policy(300s, 30s);
  struct Case {
    const char* what;
    bool registered, gone, host_connected;
    std::chrono::seconds idle;
    bool released;
  } cases[] = {
      {"registered, client still there, host gone", true, false, false, 1000s, false},
      {"client gone, host still connected, within grace", true, true, true, 10s, false},
      {"client gone, host still connected, grace over", true, true, true, 300s, true},
      {"client gone, host without connections", true, true, false, 0s, true},
      {"never registered, within its grace, host gone", false, false, false, 10s, false},
      {"never registered, its grace over", false, false, true, 30s, true},
  };
  for (const Case& c : cases) {
    const Object object(c.registered, c.gone);
    int asked = 0;
    const bool released = policy.MayRelease(object, c.idle, [&] {
      ++asked;
      return c.host_connected;
    });
    EXPECT_EQ(released, c.released) << c.what;
    // The sockets are looked at only for a departed client's object still within its grace.
    EXPECT_EQ(asked, c.registered && c.gone && c.idle < 300s ? 1 : 0) << c.what;
  }
}

// A socket of this process listening on a port of 127.0.0.1 of the system's choice.
int Listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot listen on loopback";
  }
  port = ntohs(address.sin_port);
  return fd;
}

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(ReleaseRuleTest, AHostCountsAsConnectedWhileAnAcceptedConnectionFromItIsOpen) {
  int port = 0, other_port = 0;
  const int listener = Listen(port), other = Listen(other_port);
  EXPECT_TRUE(ListeningPorts().contains(port));
  EXPECT_TRUE(HostsConnectedTo({port}).empty());

  const int client = ConnectTo(port);
  const int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(HostsConnectedTo({port}), std::set<std::string>{"127.0.0.1"});
  // The client's own end, and connections to ports not asked for, count for nothing.
  EXPECT_TRUE(HostsConnectedTo({other_port}).empty());

  close(accepted);
  EXPECT_TRUE(HostsConnectedTo({port}).empty());
  EXPECT_TRUE(HostsConnectedTo({}).empty());
  for (int fd : {client, listener, other}) close(fd);
  EXPECT_FALSE(ListeningPorts().contains(port));
}

}  // namespace
}  // namespace talvex::orb
