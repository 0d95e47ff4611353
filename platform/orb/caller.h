#pragma once
// Who is calling: the network address of the connection that carries the request being served
// on this thread. Set by the servants for the length of each request; objects read it to tie
// what a caller may do to where the caller is.
#include <string>

class omniCallHandle;
namespace omni {
class giopConnection;
}

namespace talvex::orb {

// The peer address of the current request's connection as the broker names it
// ("giop:tcp:127.0.0.1:40412"); empty outside a request or for an in-process call.
std::string CallerAddress();

// The host part of CallerAddress ("127.0.0.1", "::1"): the port is left out, since a client's
// connections to the server come from ports of their own. Empty when there is none.
std::string CallerHost();

// The host part of a broker address such as "giop:tcp:127.0.0.1:40412" or
// "giop:tcp:[::1]:40412"; empty when the text holds none.
std::string HostOfAddress(const std::string& address);

// The socket of the connection that carries the request behind `handle` (TCP or a Unix
// socket), whose hang-up means that its client has gone; -1 for another transport or an
// in-process call. omniORB says when a connection opens, not when it closes: a running call
// watches the socket itself (platform/call).
int CallerSocket(omniCallHandle& handle);
// The socket of one of omniORB's connections (TCP or a Unix socket); -1 for another transport
// or none.
int ConnectionSocket(omni::giopConnection* connection);

// Makes `address` the current request's caller on this thread until destroyed (servants only).
class CallerScope {
 public:
  explicit CallerScope(const char* address);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

 private:
  const char* previous_;
};

}  // namespace talvex::orb
