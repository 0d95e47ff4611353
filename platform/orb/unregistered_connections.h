#pragma once
// The connections to the broker that no registered client's request has come on yet (anyone
// who can connect: greetings, logins), and the half-sent messages they hold.
//
// omniORB reads a connection's messages one at a time with one thread, and waits for the
// header and first 8 KiB of each without a deadline: a message that never comes whole holds
// its thread (the connection's own among the server's first 64, else one of the pool) until
// omniORB's idle scan, 180 s, and one peer host at its bound of connections, or many hosts, can
// hold every thread so. So until a registered client's request comes on a connection, each of
// its messages must arrive whole within MessageTime() of its first octet, or the connection is
// shut down; and their half-sent messages, over every connection and address, hold at most
// HalfSentLimit() threads: past it the connection whose message has waited longest is shut
// down, so that logins and registered clients always find a thread.
//
// A connection's message is half-sent while the octets it has received (ReceivedOctets) pass
// those settled when its last request was read whole (NoteMessageRead). Three looks see it:
// omniORB's look at a new connection (once its first octets came, for a connection served by
// the pool); the servants', as a request's arguments are read (whose deadline ends MessageTime()
// after the message began); and the sweep from the host's timer (once a second), which alone
// sees a header that never comes whole, and connections that omniORB has not looked at yet.
// The part is enforced at the look and at the sweep: reconnections refill the pool between
// sweeps. Shut connections and late messages get a line in the refusal log.
//
// Threads: safe from any thread; one mutex, held for table work only, never while a connection
// is shut or a line is written.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/orb/peer_hosts.h"

namespace talvex::orb {

class UnregisteredConnections {
 public:
  using Clock = std::chrono::steady_clock;

  // `ports`: the broker's listening ports (connections to other ports are not its clients').
  explicit UnregisteredConnections(std::set<int> ports) : ports_(std::move(ports)) {}

  // How long each message may take to arrive whole, from its first octet; 0: no bound (the
  // default).
  void SetMessageTime(std::chrono::seconds most);
  std::chrono::seconds MessageTime() const;
  // How many half-sent messages omniORB may be reading at once; 0: no bound (the default).
  void SetHalfSentLimit(int most);
  int HalfSentLimit() const;

  // omniORB's look at a new connection (admitted by its host's bound): followed from now on; if
  // its first octets came, its message is half-sent from now, and past HalfSentLimit() the
  // oldest half-sent connection is shut.
  void Look(int fd, const Peer& peer, Clock::time_point now = Clock::now());
  // A registered client's request came on `fd`: the connection is past these bounds for good.
  void NoteRegistered(int fd);
  // Whether these bounds leave `fd` alone: a registered client's request came on it, or the
  // look never saw it (a Unix socket, an in-process call: -1).
  bool Registered(int fd) const;
  // The rest of a request whose header came on `fd` is to be read: when it must be whole (the
  // message's first octet and MessageTime()); none for a connection left alone or without a
  // bound. Its message counts as half-sent from now unless it did already.
  std::optional<Clock::time_point> MessageDeadline(int fd, Clock::time_point now = Clock::now());
  // A request's message was read whole on `fd`; `settled`: the octets the connection received
  // up to its end (SettledOctets). Its message is no longer half-sent.
  void NoteMessageRead(int fd, std::uint64_t settled);

  // The sweep over `connections` (the broker's, ConnectionsTo): shuts those whose message has
  // been half-sent for MessageTime(), then the oldest half-sent past HalfSentLimit(), and removes
  // them from `connections`; forgets the connections that closed. Answers how many it shut.
  std::size_t Sweep(std::vector<PeerConnection>& connections, Clock::time_point now = Clock::now());

  // How many half-sent messages omniORB serves now (counted in the part).
  std::size_t HalfSent() const;

 private:
  struct Entry {
    Peer peer;
    std::uint64_t settled = 0;  // octets received up to the end of the last request read whole
    bool looked = false;        // omniORB looked at it: a thread serves it, or will
    bool registered = false;
    bool shut = false;
    std::optional<Clock::time_point> since;  // when its half-sent message began
    std::uint64_t order = 0;                 // its key in half_sent_, 0: none
    std::uint64_t sweep = 0;                 // the last sweep that saw it (or the next one)
  };
  // A connection to shut, and why.
  struct Victim {
    PeerConnection connection;
    bool late;  // its message took MessageTime(); else the oldest past the part
  };

  // The message of `entry` (on `fd`) is half-sent from `now` unless it was already.
  // REQUIRES: mutex_ held.
  void StartHalfSent(int fd, Entry& entry, Clock::time_point now);
  // It is not (or no longer counted). REQUIRES: mutex_ held.
  void EndHalfSent(Entry& entry);
  // Marks `entry` shut and adds it to `victims`. REQUIRES: mutex_ held.
  void Condemn(int fd, Entry& entry, bool late, std::vector<Victim>& victims);
  // The oldest half-sent connections past the limit. REQUIRES: mutex_ held.
  void CondemnPastPart(std::vector<Victim>& victims);
  // Shuts the victims and writes their lines. REQUIRES: mutex_ not held.
  std::size_t ShutAll(const std::vector<Victim>& victims) const;

  const std::set<int> ports_;
  std::chrono::seconds message_time_{0};  // under mutex_
  std::size_t half_sent_limit_ = 0;       // under mutex_
  mutable std::mutex mutex_;              // guards the members below and above
  std::unordered_map<int, Entry> entries_;  // by descriptor
  // The half-sent messages omniORB serves (looked, not registered, not shut), oldest first:
  // order -> descriptor.
  std::map<std::uint64_t, int> half_sent_;
  std::uint64_t last_order_ = 0;
  std::uint64_t sweeps_ = 0;
};

// The line of a request from `host` whose message did not come whole by its deadline (`most`
// after it began), omniORB having closed its connection.
void LogLateRequest(const char* operation, const std::string& host, std::chrono::seconds most);

}  // namespace talvex::orb
