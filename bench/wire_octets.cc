#include "bench/wire_octets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

namespace talvex::bench {

WireOctets WireOctetsTo(int port) {
  WireOctets total;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return total;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    int peer_port = 0;
    if (peer.ss_family == AF_INET) peer_port = ntohs(reinterpret_cast<sockaddr_in&>(peer).sin_port);
    if (peer.ss_family == AF_INET6) peer_port = ntohs(reinterpret_cast<sockaddr_in6&>(peer).sin6_port);
    if (peer_port != port) continue;
    tcp_info info{};
    socklen_t info_length = sizeof(info);
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_length) != 0) continue;
    total.sent += info.tcpi_bytes_sent;
    total.received += info.tcpi_bytes_received;
  }
  closedir(fds);
  return total;
}

}  // namespace talvex::bench
