#pragma once
// The hosts holding connections to this process's listening sockets, read from the process's
// own sockets: omniORB says when a connection opens but not when it closes, and a departed
// client's objects may go as soon as its host holds none.
#include <set>
#include <string>

namespace talvex::orb {

// The TCP ports this process listens on now.
std::set<int> ListeningPorts();

// The hosts with an established TCP connection to one of `ports` of this process, named as
// CallerHost names them ("127.0.0.1", "::1"; an IPv4 peer of an IPv6 socket under both of its
// names). One look at each open file of the process: call it seldom.
std::set<std::string> HostsConnectedTo(const std::set<int>& ports);

}  // namespace talvex::orb
