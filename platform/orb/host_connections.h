#pragma once
// The connections one peer host may hold to the broker. Each connection holds a descriptor and
// omniORB's memory, and while omniORB reads a message's header and its first 8 KiB (before any
// request is known) the thread that reads it: one at a time per connection. So bounding a
// host's connections bounds the threads its half-sent messages hold.
//
// omniORB looks at a connection once, before it reads anything of it (its
// serverAcceptConnection interceptor: as the connection is accepted while it gets a thread of
// its own, the first 64 of the server; else when its first octets arrive), and says nothing
// when it closes. So a connection is admitted at that look unless its host holds the bound of
// admitted connections still open, which the look checks, the host's own entries alone,
// against the process's sockets (an entry stands for its descriptor while that descriptor is
// still a connection from the same address and port to the broker). Connections that sent
// nothing yet have had no look: a sweep from the host's timer counts every connection of each
// host from the process's sockets and shuts down those past the bound that were not admitted.
//
// Threads: safe from any thread; one mutex, held for the checks of one host's entries (two
// system calls each), never while the refusal log writes.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/orb/peer_hosts.h"

namespace talvex::orb {

class HostConnections {
 public:
  // `ports`: the broker's listening ports (connections to other ports are not its clients').
  explicit HostConnections(std::set<int> ports) : ports_(std::move(ports)) {}

  // The most connections one host may hold; 0: no bound (the default).
  void SetLimit(int most);
  int Limit() const;

  // The broker's listening ports.
  const std::set<int>& ports() const { return ports_; }

  // The look at a new connection on `fd` from `peer` (PeerOf): false when its host holds
  // Limit() admitted connections already (a line in the refusal log, and omniORB closes the
  // connection).
  bool Admit(int fd, const Peer& peer);

  // The sweep over `connections` (the broker's, ConnectionsTo): for each host past the bound,
  // shuts down (both ways) as many of its connections that were never admitted as it holds
  // past the bound, the latest descriptors first; omniORB then sees their end and closes them.
  // Answers how many.
  std::size_t ShutExcess(const std::vector<PeerConnection>& connections);

 private:
  struct Admitted {
    int fd;
    Peer peer;
  };
  // Drops the entries of `entries` that no longer stand for an open connection to the broker.
  // REQUIRES: mutex_ held.
  void DropClosed(std::vector<Admitted>& entries) const;
  // Once there have been as many looks since the last walk as it left entries (64 at least),
  // drops the entries of every host that stand for closed connections, and the hosts left with
  // none: the entries stay within twice the connections open and 64 more, at two system calls
  // an entry per look on average.
  // REQUIRES: mutex_ held.
  void DropClosedOfAllHosts();

  const std::set<int> ports_;
  std::atomic<int> limit_{0};
  std::mutex mutex_;  // guards the members below
  std::unordered_map<std::string, std::vector<Admitted>> admitted_;
  std::size_t looks_since_walk_ = 0;
  std::size_t entries_after_walk_ = 0;  // what the last walk left
};

}  // namespace talvex::orb
