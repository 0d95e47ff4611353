#pragma once
// The octets that this process's TCP connections to a port have sent and received so far, as
// the kernel counts them: the size of a remote call's request and reply on the wire, read
// around the call.
#include <cstdint>

namespace talvex::bench {

struct WireOctets {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
};

// Summed over every connection of the process to `port` on any address.
WireOctets WireOctetsTo(int port);

}  // namespace talvex::bench
