#pragma once
// The clients' connections to this process's listening sockets, read from the process's own
// sockets: omniORB says when a connection opens but not when it closes, and a departed client's
// objects may go as soon as its host holds none.
#include <sys/socket.h>

#include <set>
#include <string>
#include <vector>

namespace talvex::orb {

// The TCP ports this process listens on now.
std::set<int> ListeningPorts();

// The hosts with an established TCP connection to one of `ports` of this process, named as
// CallerHost names them ("127.0.0.1", "::1"; an IPv4 peer of an IPv6 socket under both of its
// names). One look at each open file of the process: call it seldom.
std::set<std::string> HostsConnectedTo(const std::set<int>& ports);

// A TCP connection's far end.
struct Peer {
  sockaddr_storage address{};
  socklen_t length = 0;

  // "127.0.0.1", "::1"; an IPv4 peer of an IPv6 socket in its IPv4 form, so that a client is
  // one host whichever kind of socket it reached. Empty for anything but IPv4 and IPv6.
  std::string Host() const;
  bool operator==(const Peer& other) const;
};

// The peer of `fd` when it is an established TCP connection to one of `ports` of this process
// (a listening socket, a file, a socket of another port: false).
bool PeerOf(int fd, const std::set<int>& ports, Peer& peer);

// An established TCP connection to one of the ports, by its file descriptor.
struct PeerConnection {
  int fd = -1;
  Peer peer;
};

// Every established TCP connection to one of `ports` of this process, in the order of their
// descriptors. One look at each open file (about 1-3 system calls each): call it seldom.
std::vector<PeerConnection> ConnectionsTo(const std::set<int>& ports);

// Shuts `connection` down, both ways, when its descriptor still stands for it: a duplicate of
// the descriptor is looked at and shut, so that a descriptor closed and reused meanwhile is
// never touched. omniORB then sees the end and closes it. False when it no longer stood for it.
bool ShutDown(const PeerConnection& connection, const std::set<int>& ports);

}  // namespace talvex::orb
