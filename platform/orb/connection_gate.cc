/*
 * Registers one serverAcceptConnection interceptor. For each new connection it reads the current
 * HostConnections and UnregisteredConnections from two atomics, refuses the connection when its
 * host is at its bound, and otherwise hands it on to be followed. GateConnections swaps the
 * pointers and adds or removes the interceptor only when the gate moves between null and non-null.
 */
#include "platform/orb/connection_gate.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/omniInterceptors.h>

#include <atomic>
#include <exception>
#include <giopStrand.h>

#include "platform/orb/caller.h"
#include "platform/orb/host_connections.h"
#include "platform/orb/peer_hosts.h"
#include "platform/orb/unregistered_connections.h"

namespace talvex::orb {
namespace {

// These are atomics because Look runs on omniORB's threads while GateConnections may swap them.
std::atomic<HostConnections*> gate{nullptr};
std::atomic<UnregisteredConnections*> followed{nullptr};

// Look always returns 1; a refusal is signalled through info.reject, not through the return value.
CORBA::Boolean Look(omni::omniInterceptors::serverAcceptConnection_T::info_T& info) {
  HostConnections* hosts = gate.load();
  UnregisteredConnections* unregistered = followed.load();
  const int fd = ConnectionSocket(info.strand.connection);
  try {
    Peer peer;
    // Anything but a TCP connection to the broker's ports (a Unix socket) passes.
    if (hosts == nullptr || fd < 0 || !PeerOf(fd, hosts->ports(), peer)) return 1;
    // Only admitted connections reach the UnregisteredConnections; a refused one is never
    // followed.
    if (!hosts->Admit(fd, peer)) {
      info.reject = 1;
      info.why = "its host holds the connections it may";
    } else if (unregistered != nullptr) {
      unregistered->Look(fd, peer);
    }
  } catch (const std::exception&) {
    // Nothing may escape into omniORB's worker: a look that failed (no memory) admits.
  }
  return 1;
}

}  // namespace

void GateConnections(HostConnections* hosts, UnregisteredConnections* unregistered) {
  // Stored before the gate is swapped. A Look that loads the new HostConnections therefore also
  // loads the new UnregisteredConnections.
  followed = unregistered;
  HostConnections* const before = gate.exchange(hosts);
  // Going from one non-null HostConnections to another only swaps the pointer, so the one
  // interceptor stays registered.
  if (before == nullptr && hosts != nullptr) {
    omniORB::getInterceptors()->serverAcceptConnection.add(&Look);
  } else if (before != nullptr && hosts == nullptr) {
    omniORB::getInterceptors()->serverAcceptConnection.remove(&Look);
  }
}

UnregisteredConnections* FollowedConnections() { return followed.load(); }

}  // namespace talvex::orb
