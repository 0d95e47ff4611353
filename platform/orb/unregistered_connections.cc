#include "platform/orb/unregistered_connections.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "platform/orb/refusal_log.h"
#include "platform/orb/socket_octets.h"

namespace talvex::orb {
namespace {

// One key for the part's lines: it is one bound over every address.
constexpr char kPartKey[] = "half-sent part";

std::string LateKey(const std::string& host) { return "late messages of " + host; }

// Whether a message of `fd`'s connection is half-sent: octets came past `settled`, and they are
// not a whole message waiting in the socket for a thread (a client whose request waits for the
// pool holds no thread and is late in nothing). Its header is looked at only where a message
// begins: where omniORB read up to the end of the last whole one, nothing further. Nothing when
// the system cannot say.
std::optional<bool> HalfSentOn(int fd, std::uint64_t settled) {
  const std::optional<std::uint64_t> received = ReceivedOctets(fd);
  if (!received) return std::nullopt;
  if (*received <= settled) return false;
  const std::size_t queued = QueuedOctets(fd);
  if (*received - queued != settled) return true;
  return !WholeMessageQueued(fd, queued);
}

std::string LateText(std::chrono::seconds most) {
  return "сообщение не пришло целиком за " + std::to_string(most.count()) +
         " с, а клиент на соединении не зарегистрирован";
}

}  // namespace

void UnregisteredConnections::SetMessageTime(std::chrono::seconds most) {
  std::lock_guard lock(mutex_);
  message_time_ = most.count() > 0 ? most : std::chrono::seconds(0);
}

std::chrono::seconds UnregisteredConnections::MessageTime() const {
  std::lock_guard lock(mutex_);
  return message_time_;
}

void UnregisteredConnections::SetHalfSentLimit(int most) {
  std::vector<Victim> victims;
  {
    std::lock_guard lock(mutex_);
    half_sent_limit_ = most > 0 ? static_cast<std::size_t>(most) : 0;
    CondemnPastPart(victims);
  }
  ShutAll(victims);
}

int UnregisteredConnections::HalfSentLimit() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(half_sent_limit_);
}

void UnregisteredConnections::Look(int fd, const Peer& peer, Clock::time_point now) {
  // A connection of the pool is looked at once its first octets came; one with a thread of its
  // own as it is accepted, before.
  const bool sending = HalfSentOn(fd, 0).value_or(false);
  std::vector<Victim> victims;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[fd];
    // A message the sweep saw begin before omniORB's look keeps its start.
    const std::optional<Clock::time_point> began =
        !entry.looked && entry.peer == peer ? entry.since : std::nullopt;
    EndHalfSent(entry);
    entry = Entry{};
    entry.peer = peer;
    entry.looked = true;
    entry.sweep = sweeps_ + 1;  // kept by a sweep whose walk came before this look
    if (sending) StartHalfSent(fd, entry, began.value_or(now));
    CondemnPastPart(victims);
  }
  ShutAll(victims);
}

void UnregisteredConnections::NoteRegistered(int fd) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(fd);
  if (it == entries_.end() || it->second.registered) return;
  EndHalfSent(it->second);
  it->second.registered = true;
}

bool UnregisteredConnections::Registered(int fd) const {
  if (fd < 0) return true;
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(fd);
  return it == entries_.end() || it->second.registered;
}

std::optional<UnregisteredConnections::Clock::time_point> UnregisteredConnections::MessageDeadline(
    int fd, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(fd);
  if (it == entries_.end() || it->second.registered || it->second.shut) return std::nullopt;
  StartHalfSent(fd, it->second, now);
  if (message_time_.count() == 0) return std::nullopt;
  return *it->second.since + message_time_;
}

void UnregisteredConnections::NoteMessageRead(int fd, std::uint64_t settled) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(fd);
  if (it == entries_.end() || it->second.registered) return;
  it->second.settled = settled;
  EndHalfSent(it->second);
}

std::size_t UnregisteredConnections::Sweep(std::vector<PeerConnection>& connections,
                                           Clock::time_point now) {
  // What each connection settled, then the system calls without the lock (the looks and the
  // servants wait for none of them), then the table: a connection whose message was read whole
  // meanwhile is left to the next sweep.
  struct Seen {
    bool left_alone = false;
    std::uint64_t settled = 0;
    std::optional<bool> half_sent;
  };
  std::vector<Seen> seen(connections.size());
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < connections.size(); ++i) {
      const auto it = entries_.find(connections[i].fd);
      if (it == entries_.end() || !(it->second.peer == connections[i].peer)) continue;
      seen[i].left_alone = it->second.registered || it->second.shut;
      seen[i].settled = it->second.settled;
    }
  }
  for (std::size_t i = 0; i < connections.size(); ++i) {
    if (!seen[i].left_alone) seen[i].half_sent = HalfSentOn(connections[i].fd, seen[i].settled);
  }

  std::vector<Victim> victims;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t sweep = ++sweeps_;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      const PeerConnection& connection = connections[i];
      Entry& entry = entries_[connection.fd];
      if (!(entry.peer == connection.peer)) {
        // Another connection behind a reused descriptor, or one omniORB has not looked at yet.
        EndHalfSent(entry);
        entry = Entry{};
        entry.peer = connection.peer;
      }
      entry.sweep = std::max(entry.sweep, sweep);
      if (entry.registered || entry.shut || !seen[i].half_sent || entry.settled != seen[i].settled) {
        continue;
      }
      if (*seen[i].half_sent) {
        StartHalfSent(connection.fd, entry, now);
      } else {
        EndHalfSent(entry);
      }
      if (entry.since && message_time_.count() > 0 && now - *entry.since >= message_time_) {
        Condemn(connection.fd, entry, true, victims);
      }
    }
    // The connections that closed since the last sweep.
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.sweep >= sweep) {
        ++it;
        continue;
      }
      EndHalfSent(it->second);
      it = entries_.erase(it);
    }
    CondemnPastPart(victims);
  }
  const std::size_t shut = ShutAll(victims);
  std::unordered_set<int> gone;
  for (const Victim& victim : victims) gone.insert(victim.connection.fd);
  std::erase_if(connections, [&](const PeerConnection& connection) { return gone.contains(connection.fd); });
  return shut;
}

std::size_t UnregisteredConnections::HalfSent() const {
  std::lock_guard lock(mutex_);
  return half_sent_.size();
}

void UnregisteredConnections::StartHalfSent(int fd, Entry& entry, Clock::time_point now) {
  if (entry.since) return;
  entry.since = now;
  if (!entry.looked) return;  // no thread serves it yet: only its time counts
  entry.order = ++last_order_;
  half_sent_.emplace(entry.order, fd);
}

void UnregisteredConnections::EndHalfSent(Entry& entry) {
  if (entry.order != 0) half_sent_.erase(entry.order);
  entry.order = 0;
  entry.since.reset();
}

void UnregisteredConnections::Condemn(int fd, Entry& entry, bool late, std::vector<Victim>& victims) {
  EndHalfSent(entry);
  entry.shut = true;
  victims.push_back({{fd, entry.peer}, late});
}

void UnregisteredConnections::CondemnPastPart(std::vector<Victim>& victims) {
  while (half_sent_limit_ > 0 && half_sent_.size() > half_sent_limit_) {
    const int fd = half_sent_.begin()->second;
    Condemn(fd, entries_.at(fd), false, victims);
  }
}

std::size_t UnregisteredConnections::ShutAll(const std::vector<Victim>& victims) const {
  std::size_t shut = 0;
  for (const Victim& victim : victims) {
    if (!ShutDown(victim.connection, ports_)) continue;
    ++shut;
    const std::string host = victim.connection.peer.Host();
    if (victim.late) {
      Refusals().Refused(LateKey(host),
                         "Соединение с адреса " + host + " закрыто: " + LateText(MessageTime()));
    } else {
      Refusals().Refused(
          kPartKey, "Соединение с адреса " + host +
                        " закрыто: его недосланное сообщение ждало дольше всех, а недосланные"
                        " сообщения соединений без зарегистрированного клиента заняли предел"
                        " потоков брокера — " + std::to_string(HalfSentLimit()));
    }
  }
  return shut;
}

void LogLateRequest(const char* operation, const std::string& host, std::chrono::seconds most) {
  Refusals().Refused(LateKey(host), std::string("Запрос ") + operation + " (адрес " + host +
                                        ") прерван, соединение закрыто: " + LateText(most));
}

}  // namespace talvex::orb
