#pragma once
// What the system counts and holds of a TCP connection's incoming octets.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace talvex::orb {

// The octets `fd`'s connection has received since it opened, read or not (TCP_INFO's bytes
// received); nullopt when the system cannot say (no TCP socket, a kernel before 4.1).
std::optional<std::uint64_t> ReceivedOctets(int fd);

// The octets received on `fd` that no one has read yet (FIONREAD); 0 when it cannot say.
std::size_t QueuedOctets(int fd);

// Whether the `queued` octets not read yet on `fd` (QueuedOctets) begin with a whole GIOP
// message: its 12-octet header, looked at without reading it, and as many octets as it
// announces.
bool WholeMessageQueued(int fd, std::size_t queued);

}  // namespace talvex::orb
