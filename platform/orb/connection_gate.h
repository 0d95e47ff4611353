#pragma once
// Hands omniORB's look at each new connection of the broker (its serverAcceptConnection
// interceptor) to a HostConnections, and the connections it admits to an
// UnregisteredConnections: a connection it does not admit is closed by omniORB before anything
// of it is read. One gate per process (the broker's).
namespace talvex::orb {

class HostConnections;
class UnregisteredConnections;

// From now on, each new connection is admitted or refused by `hosts`, and followed by
// `unregistered` once admitted (null, null: all are admitted, none followed). Both must stay
// until the gate is given others or nulls. REQUIRES: omniORB initialised; not called from two
// threads at once.
void GateConnections(HostConnections* hosts, UnregisteredConnections* unregistered);

// The gate's UnregisteredConnections, for the servants (null when there is none).
UnregisteredConnections* FollowedConnections();

}  // namespace talvex::orb
