#pragma once
// Hands omniORB's look at each new connection of the broker (its serverAcceptConnection
// interceptor) to a HostConnections: a connection it does not admit is closed by omniORB before
// anything of it is read. One gate per process (the broker's).
namespace talvex::orb {

class HostConnections;

// From now on, each new connection is admitted or refused by `connections` (null: all are
// admitted). `connections` must stay until the gate is given another or null. REQUIRES: omniORB
// initialised; not called from two threads at once.
void GateConnections(HostConnections* connections);

}  // namespace talvex::orb
