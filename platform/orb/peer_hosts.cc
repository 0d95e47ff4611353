#include "platform/orb/peer_hosts.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace talvex::orb {
namespace {

// Calls `visit` with each open file descriptor of the process.
void EachDescriptor(const std::function<void(int)>& visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/fd"), closedir);
  if (dir == nullptr) return;
  const int own = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    visit(static_cast<int>(fd));
  }
}

// The local port of a TCP socket (IPv4 or IPv6), or -1 for anything else.
int LocalTcpPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  int type = 0;
  socklen_t type_length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) != 0 || type != SOCK_STREAM) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

void AddPeerHost(int fd, std::set<std::string>& hosts) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const in_addr& v4 = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
    if (inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr) hosts.insert(text);
    return;
  }
  if (peer.ss_family != AF_INET6) return;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
  if (inet_ntop(AF_INET6, &v6, text, sizeof text) != nullptr) hosts.insert(text);
  if (IN6_IS_ADDR_V4MAPPED(&v6) && inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text) != nullptr) {
    hosts.insert(text);
  }
}

}  // namespace

std::set<int> ListeningPorts() {
  std::set<int> ports;
  EachDescriptor([&](int fd) {
    const int port = LocalTcpPort(fd);
    int listening = 0;
    socklen_t length = sizeof listening;
    if (port >= 0 && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0) {
      ports.insert(port);
    }
  });
  return ports;
}

std::set<std::string> HostsConnectedTo(const std::set<int>& ports) {
  std::set<std::string> hosts;
  if (ports.empty()) return hosts;
  EachDescriptor([&](int fd) {
    if (ports.contains(LocalTcpPort(fd))) AddPeerHost(fd, hosts);
  });
  return hosts;
}

}  // namespace talvex::orb
