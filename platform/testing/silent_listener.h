#pragma once
// A TCP listener on loopback that never accepts: the kernel completes the connections and
// nobody ever answers on them, as a hung database server would. For tests of timeouts.
#include <string>

namespace talvex::testing {

class SilentListener {
 public:
  // Listens on 127.0.0.1 on a port of the system's choice; throws std::runtime_error when it
  // cannot.
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  // A libpq connection string that leads to the listener.
  std::string Conninfo() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace talvex::testing
