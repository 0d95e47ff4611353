#pragma once
// The broker: omniORB started with the program's command line, the factories under their
// fixed object keys, and the objects that the factories make. One per process.
//
// Start-up: construct with argc/argv, register the interfaces and factories (in any order),
// ActivateFactories(), then Run() or let the host's own loop run: requests are served by the
// broker's threads either way. The host calls ReleaseIdleObjects() from its periodic timer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/orb/release_policy.h"

namespace CORBA {
class ORB;
}

namespace talvex::orb {

// Connections that may wait to be accepted (the broker's listen backlog, unless the command
// line names another): a thousand clients connecting at once, each with a few connections.
// The system caps it at net.core.somaxconn.
inline constexpr int kListenBacklog = 4096;
inline constexpr char kListenBacklogText[] = "4096";
// The system's cap on a listen backlog (net.core.somaxconn), -1 when it cannot be read.
int SystemListenLimit();

class Broker {
 public:
  // Initialises omniORB with the command line: every -ORB option works there and is removed
  // from argv (-ORBendPoint giop:tcp:HOST:PORT chooses where the server listens; without one
  // omniORB listens on every interface on a port of its choice). Defaults that the options
  // may override: 8-bit text in UTF-8, wide characters held as UTF-16, messages up to 128 MiB,
  // a thread per connection for the first 64 connections and a pool of at most 256 threads
  // for the others, 180 s for a message's header and first 8 KiB to arrive and a minute more
  // for the rest of a larger one, kListenBacklog.
  // Throws Error when omniORB cannot start or a broker already exists.
  Broker(int& argc, char** argv);
  // Shuts down if Shutdown was not called, then releases every object.
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Activates the registered factories in registration order, each under its interface name
  // as its object key (clients reach corbaloc::HOST:PORT/KernelFactory); a factory registered
  // afterwards is activated at once.
  void ActivateFactories();

  // Serves until Shutdown. REQUIRES: not called from a request.
  void Run();
  // Stops serving; Run returns. Safe to call from any thread but a request's.
  void Shutdown();

  // Releases (deactivates) every object that no call is running on and that the policy lets
  // go; its implementation is destroyed once omniORB has finished with it. Later calls on
  // its reference fail with OBJECT_NOT_EXIST. Returns how many were released. Safe to call
  // from any thread but a request's.
  std::size_t ReleaseIdleObjects(
      const ReleasePolicy& policy,
      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // Objects made by the factories and not yet released.
  std::size_t ObjectCount() const;

  // How many objects that no client ever registered through (RemoteObject::EverRegistered)
  // the callers from one host may hold at once: past it CreateInstance from that host fails
  // (TRANSIENT, a line in the refusal log) until one of them registers or is released. No
  // limit until set; may be set at any time.
  void SetUnregisteredObjectLimit(std::size_t most);
  // Bounds the octets that the arguments of a request to a factory, or to an object that no
  // client registered through, may announce in all (texts, byte arrays, arrays of variants):
  // past it the call fails with IMP_LIMIT as soon as a length announces more, before anything
  // is allocated for it (omniORB reads and drops the rest of the message). Objects of a
  // registered client keep the message size (giopMaxMsgSize). No limit until set (0); may be
  // set at any time.
  void SetUnregisteredRequestLimit(std::size_t octets);

  // How many calls one contact (the memory holder its objects' registrations name) may have in
  // flight over all its logins and objects, ordinary calls and keep-alives with disconnections
  // each: past it a call is refused (NO_RESOURCES) before its arguments are read. No limit
  // until set (0); may be set at any time.
  void SetContactCallLimit(int most);
  // How many requests one peer host may have in flight to factories and to objects that no
  // client registered through (greetings, logins, CreateInstance): past it a request is
  // refused (TRANSIENT) before its arguments are read. No limit until set (0); may be set at
  // any time.
  void SetUnregisteredCallLimit(int most);
  // How many connections one peer host may hold (host_connections.h): a connection past it is
  // closed as omniORB first looks at it (as it is accepted while the server has fewer than 64
  // connections, else when its first octets arrive), before anything of it is read, and one
  // that sent nothing is shut down by ShutExcessConnections. No limit until set (0); may be set
  // at any time.
  void SetHostConnectionLimit(int most);
  // How long each message of a connection that no registered client's request came on yet
  // (unregistered_connections.h) may take to arrive whole, from its first octet: past it the
  // connection is shut down. No bound until set (0); may be set at any time.
  void SetHalfSentSeconds(int seconds);
  // The part of the pool of threads (maxServerThreadPoolSize), in percent, that the half-sent
  // messages of such connections may hold together, over every host: past it the connection
  // whose message has waited longest is shut down. No bound until set (0); may be set at any
  // time, once the command line's pool size is known (after construction).
  void SetHalfSentPoolPercent(int percent);
  // That part in threads (0: none).
  int HalfSentLimit() const;
  // Shuts down the connections past their host's limit that omniORB has not looked at (none of
  // their octets came yet), and those of no registered client whose message is late or past
  // the half-sent part: from the host's timer. Answers how many. One walk over the process's
  // open files (a few microseconds each). Safe to call from any thread.
  std::size_t ShutExcessConnections();
  // Receives the lines about refused calls, connections and objects (a busy object, a contact's
  // or a host's bound, half-sent messages), at most one per object, contact or host per 10 s
  // with the count refused meanwhile. Set before activating the factories.
  void SetRefusalLog(std::function<void(const std::string&)> log);
  // Writes the counts of refusals held back for an interval (from the host's timer, so that
  // the last burst's count reaches the log). Safe to call from any thread.
  void FlushRefusalLog();

  // Receives the failures of CreateInstance (a factory catches nothing of its own, but the
  // host may log them). Set before activating the factories.
  void SetErrorLog(std::function<void(const std::string&)> log);

  // The stringified reference ("IOR:...") of an active factory; Error for an unknown name.
  std::string FactoryIor(std::string_view interface_name) const;

  CORBA::ORB* orb() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Requests dispatched to this process's objects so far (every operation, keep-alives too): the
// host tells a quiet server from a busy one by it.
std::uint64_t CallsDispatched();

}  // namespace talvex::orb
