/*
 * Finds the process's TCP connections to its own listening ports by scanning the descriptors
 * listed under /proc/self/fd, names the hosts at their far ends, and shuts such a connection down.
 * ListeningPorts gives the ports, and ConnectionsTo pairs each connected descriptor on one of them
 * with its peer address. ShutDown checks that a pair still holds, through a duplicate descriptor,
 * before shutting it. Peer::Host names an IPv4-mapped IPv6 peer in IPv4 form, and HostsConnectedTo
 * adds its IPv6 form as well.
 */
#include "platform/orb/peer_hosts.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace talvex::orb {
namespace {

// Calls `visit` with each open file descriptor of the process, in ascending order.
void EachDescriptor(const std::function<void(int)>& visit) {
  // The numbers are gathered before any visit so that they can be sorted, since readdir returns
  // them in no set order.
  std::vector<int> fds;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/fd"), closedir);
    if (dir == nullptr) return;
    const int own = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      // Skips entries that are not a whole decimal number, such as the dot entries, and the
      // directory stream's own descriptor.
      if (end == entry->d_name || *end != '\0' || fd == own) continue;
      fds.push_back(static_cast<int>(fd));
    }
  }
  std::sort(fds.begin(), fds.end());
  for (const int fd : fds) visit(fd);
}

// The local port of a socket of IPv4 or IPv6, or -1 for anything else.
int LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

bool IsStream(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

// The local port of a TCP socket, or -1. The port is looked at first: most of the process's
// files are no socket of a listening port, and cost one call.
int LocalTcpPort(int fd, const std::set<int>* among) {
  const int port = LocalPort(fd);
  // IsStream is asked last, only of descriptors whose port passed; a descriptor that is no socket
  // fails getsockname and returns -1 at once.
  if (port < 0 || (among != nullptr && !among->contains(port)) || !IsStream(fd)) return -1;
  return port;
}

const in6_addr* V6(const Peer& peer) {
  return peer.address.ss_family == AF_INET6
             ? &reinterpret_cast<const sockaddr_in6&>(peer.address).sin6_addr
             : nullptr;
}

}  // namespace

std::string Peer::Host() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const in_addr& v4 = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
    return inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr ? text : "";
  }
  const in6_addr* v6 = V6(*this);
  if (v6 == nullptr) return "";
  // An IPv4-mapped address (::ffff:a.b.c.d) is printed from its last four bytes as plain IPv4
  // text.
  const bool mapped = IN6_IS_ADDR_V4MAPPED(v6);
  return inet_ntop(mapped ? AF_INET : AF_INET6, mapped ? &v6->s6_addr[12] : v6->s6_addr, text,
                   sizeof text) != nullptr
             ? text
             : "";
}

bool Peer::operator==(const Peer& other) const {
  // Compares the raw bytes over the returned length, so equal peers need equal lengths and
  // identical addresses and ports.
  return length == other.length && std::memcmp(&address, &other.address, length) == 0;
}

bool PeerOf(int fd, const std::set<int>& ports, Peer& peer) {
  if (LocalTcpPort(fd, &ports) < 0) return false;
  peer = Peer{};
  peer.length = sizeof peer.address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer.address), &peer.length) != 0) return false;
  return peer.address.ss_family == AF_INET || peer.address.ss_family == AF_INET6;
}

std::vector<PeerConnection> ConnectionsTo(const std::set<int>& ports) {
  std::vector<PeerConnection> connections;
  if (ports.empty()) return connections;
  EachDescriptor([&](int fd) {
    PeerConnection connection{fd, {}};
    if (PeerOf(fd, ports, connection.peer)) connections.push_back(connection);
  });
  return connections;
}

bool ShutDown(const PeerConnection& connection, const std::set<int>& ports) {
  // Works on a duplicate, since the number may have been closed and reused since ConnectionsTo;
  // the duplicate is checked against the recorded peer and the port set, so another socket that
  // took the number is left alone.
  const int copy = fcntl(connection.fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  Peer now;
  const bool same = PeerOf(copy, ports, now) && now == connection.peer;
  // shutdown acts on the socket, not the descriptor, so the original descriptor's connection ends
  // too, though only the duplicate is closed.
  if (same) shutdown(copy, SHUT_RDWR);
  close(copy);
  return same;
}

std::set<int> ListeningPorts() {
  std::set<int> ports;
  EachDescriptor([&](int fd) {
    const int port = LocalTcpPort(fd, nullptr);
    int listening = 0;
    socklen_t length = sizeof listening;
    // SO_ACCEPTCONN tells listening sockets apart from connected ones on the same local port.
    if (port >= 0 && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0) {
      ports.insert(port);
    }
  });
  return ports;
}

std::set<std::string> HostsConnectedTo(const std::set<int>& ports) {
  std::set<std::string> hosts;
  for (const PeerConnection& connection : ConnectionsTo(ports)) {
    hosts.insert(connection.peer.Host());
    // The broker may name an IPv4 peer of an IPv6 socket by its IPv6 form too.
    const in6_addr* v6 = V6(connection.peer);
    char text[INET6_ADDRSTRLEN] = {};
    if (v6 != nullptr && IN6_IS_ADDR_V4MAPPED(v6) && inet_ntop(AF_INET6, v6, text, sizeof text) != nullptr) {
      hosts.insert(text);
    }
  }
  return hosts;
}

}  // namespace talvex::orb
