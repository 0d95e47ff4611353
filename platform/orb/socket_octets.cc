#include "platform/orb/socket_octets.h"

// The kernel's own tcp_info: the C library's lacks the octet counts.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>

namespace talvex::orb {

std::optional<std::uint64_t> ReceivedOctets(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  // An older kernel fills less than it knows of.
  if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
    return std::nullopt;
  }
  return info.tcpi_bytes_received;
}

std::size_t QueuedOctets(int fd) {
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

bool WholeMessageQueued(int fd, std::size_t queued) {
  constexpr std::size_t kHeader = 12;
  unsigned char header[kHeader];
  if (queued < kHeader || recv(fd, header, kHeader, MSG_PEEK | MSG_DONTWAIT) != static_cast<ssize_t>(kHeader) ||
      std::memcmp(header, "GIOP", 4) != 0) {
    return false;
  }
  // The flags' lowest bit: little-endian.
  const bool little = (header[6] & 1) != 0;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) {
    size |= static_cast<std::uint32_t>(header[8 + i]) << (8 * (little ? i : 3 - i));
  }
  return queued - kHeader >= size;
}

}  // namespace talvex::orb
