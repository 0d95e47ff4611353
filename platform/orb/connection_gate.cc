#include "platform/orb/connection_gate.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/omniInterceptors.h>

#include <atomic>
#include <exception>
#include <giopStrand.h>

#include "platform/orb/caller.h"
#include "platform/orb/host_connections.h"

namespace talvex::orb {
namespace {

std::atomic<HostConnections*> gate{nullptr};

CORBA::Boolean Look(omni::omniInterceptors::serverAcceptConnection_T::info_T& info) {
  HostConnections* connections = gate.load();
  const int fd = ConnectionSocket(info.strand.connection);
  try {
    if (connections != nullptr && fd >= 0 && !connections->Admit(fd)) {
      info.reject = 1;
      info.why = "its host holds the connections it may";
    }
  } catch (const std::exception&) {
    // Nothing may escape into omniORB's worker: a look that failed (no memory) admits.
  }
  return 1;
}

}  // namespace

void GateConnections(HostConnections* connections) {
  HostConnections* const before = gate.exchange(connections);
  if (before == nullptr && connections != nullptr) {
    omniORB::getInterceptors()->serverAcceptConnection.add(&Look);
  } else if (before != nullptr && connections == nullptr) {
    omniORB::getInterceptors()->serverAcceptConnection.remove(&Look);
  }
}

}  // namespace talvex::orb
