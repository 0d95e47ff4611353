/*
 * Keeps the peer address of the request served on this thread in a thread-local pointer that
 * CallerScope sets and restores, and derives its host by cutting the first two colon-separated
 * fields and then the port. It also maps an omniORB connection to its socket descriptor by the
 * connection's concrete type.
 */
#include "platform/orb/caller.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/callHandle.h>
#include <omniORB4/giopEndpoint.h>
#include <omniORB4/tcpConnection.h>
#include <omniORB4/unixConnection.h>

namespace talvex::orb {
namespace {

// The broker's text for the current request; it outlives the request's upcall.
thread_local const char* t_caller = nullptr;

}  // namespace

int CallerSocket(omniCallHandle& handle) { return ConnectionSocket(handle.connection()); }

int ConnectionSocket(omni::giopConnection* connection) {
  // A TCP connection is tried first, then a Unix one; a null connection casts to null both times,
  // so it also gets -1.
  if (auto* tcp = dynamic_cast<omni::tcpConnection*>(connection)) return tcp->handle();
  if (auto* local = dynamic_cast<omni::unixConnection*>(connection)) return local->handle();
  return -1;
}

// The outer value is saved so that destroying this scope brings it back; nested scopes must end in
// reverse order on one thread.
CallerScope::CallerScope(const char* address) : previous_(t_caller) { t_caller = address; }

CallerScope::~CallerScope() { t_caller = previous_; }

std::string CallerAddress() { return t_caller != nullptr ? t_caller : ""; }

std::string CallerHost() { return HostOfAddress(CallerAddress()); }

std::string HostOfAddress(const std::string& address) {
  // "giop:tcp:HOST:PORT" (also giop:ssl:..., giop:unix:PATH has no host).
  std::string rest = address;
  for (int i = 0; i < 2; ++i) {
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return "";
    rest = rest.substr(colon + 1);
  }
  if (rest.starts_with("[")) {
    const std::size_t close = rest.find(']');
    return close == std::string::npos ? "" : rest.substr(1, close - 1);
  }
  const std::size_t port = rest.rfind(':');
  return port == std::string::npos ? rest : rest.substr(0, port);
}

}  // namespace talvex::orb
