/*
 * Records, per peer host, the descriptor and peer of each connection admitted at omniORB's first
 * look, all under one mutex. Admit counts a host's entries against the limit, pruning closed ones
 * when the host is at its bound, and every so many looks walks all hosts to drop stale entries.
 * ShutExcess, given the broker's current connections, shuts down a host's connections past the
 * bound that have no admitted entry, so admitted ones are kept.
 */
#include "platform/orb/host_connections.h"

#include <algorithm>
#include <iterator>

#include "platform/orb/refusal_log.h"

namespace talvex::orb {
namespace {

// The least number of looks between two walks over every host's entries.
constexpr std::size_t kLooksBetweenWalks = 64;

void LogRefusal(const std::string& host, const std::string& line) {
  Refusals().Refused("connections of " + host, line);
}

std::string BoundText(std::size_t most) {
  return "предел соединений с одного адреса — " + std::to_string(most);
}

}  // namespace

void HostConnections::SetLimit(int most) { limit_ = most > 0 ? most : 0; }

int HostConnections::Limit() const { return limit_; }

bool HostConnections::Admit(int fd, const Peer& peer) {
  const std::string host = peer.Host();
  // The limit is read once, so the check and the log line use the same number; 0 means no bound.
  const std::size_t most = static_cast<std::size_t>(Limit());
  {
    std::lock_guard lock(mutex_);
    DropClosedOfAllHosts();
    std::vector<Admitted>& entries = admitted_[host];
    // The descriptor is this connection's now, whatever it stood for before.
    std::erase_if(entries, [fd](const Admitted& entry) { return entry.fd == fd; });
    // The two system calls per entry are spent only at the bound. Example: with a bound of 3 and 3
    // entries, one closed entry is dropped and the new connection becomes the third.
    if (most > 0 && entries.size() >= most) DropClosed(entries);
    if (most == 0 || entries.size() < most) {
      entries.push_back({fd, peer});
      return true;
    }
  }
  // Logged after the lock's scope ends, so the refusal log never writes under mutex_.
  LogRefusal(host, "Соединение с адреса " + host + " отклонено: " + BoundText(most));
  return false;
}

std::size_t HostConnections::ShutExcess(const std::vector<PeerConnection>& connections) {
  const std::size_t most = static_cast<std::size_t>(Limit());
  // With no bound, no host can be past it.
  if (most == 0) return 0;
  std::unordered_map<std::string, std::vector<PeerConnection>> by_host;
  for (const PeerConnection& connection : connections) {
    by_host[connection.peer.Host()].push_back(connection);
  }
  std::size_t shut_in_all = 0;
  for (const auto& [host, of_host] : by_host) {
    // Example: with a bound of 2 and 5 connections from a host, the loop stops after 3 are shut.
    // If fewer than 3 are unadmitted, fewer are shut and the admitted ones stay.
    if (of_host.size() <= most) continue;
    std::size_t shut = 0;
    {
      std::lock_guard lock(mutex_);
      const auto found = admitted_.find(host);
      const auto admitted = [&](const PeerConnection& connection) {
        return found != admitted_.end() &&
               std::any_of(found->second.begin(), found->second.end(), [&](const Admitted& entry) {
                 return entry.fd == connection.fd && entry.peer == connection.peer;
               });
      };
      // The latest descriptors first: most likely the latest connections.
      for (auto it = of_host.rbegin(); it != of_host.rend() && of_host.size() - shut > most; ++it) {
        // Only a shutdown that succeeds counts toward the host's excess.
        if (!admitted(*it) && ShutDown(*it, ports_)) ++shut;
      }
    }
    if (shut == 0) continue;
    shut_in_all += shut;
    LogRefusal(host, "С адреса " + host + " закрыто соединений, ничего не приславших: " +
                         std::to_string(shut) + "; " + BoundText(most));
  }
  return shut_in_all;
}

void HostConnections::DropClosed(std::vector<Admitted>& entries) const {
  std::erase_if(entries, [this](const Admitted& entry) {
    Peer now;
    // An entry goes when its descriptor is no longer a connection to the broker's ports or now
    // belongs to another address or port.
    return !PeerOf(entry.fd, ports_, now) || !(now == entry.peer);
  });
}

void HostConnections::DropClosedOfAllHosts() {
  // Example: if the last walk left 200 entries, the next walk comes after 200 looks; if it left
  // 10, after 64.
  if (++looks_since_walk_ < std::max(entries_after_walk_, kLooksBetweenWalks)) return;
  looks_since_walk_ = 0;
  entries_after_walk_ = 0;
  for (auto it = admitted_.begin(); it != admitted_.end();) {
    DropClosed(it->second);
    entries_after_walk_ += it->second.size();
    it = it->second.empty() ? admitted_.erase(it) : std::next(it);
  }
}

}  // namespace talvex::orb
