#pragma once
// Test support: a broker serving in a child process, so that calls from the test process
// travel over IIOP on loopback as a real client's do (omniORB short-cuts calls to objects of
// its own process). The child's broker listens on 127.0.0.1 on a port of its choice.
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orb/broker.h"

namespace CORBA {
class Object;
}

namespace talvex::orb::testing {

class ServerProcess {
 public:
  // Forks. The child starts its broker (with `broker_options` after the loopback end point,
  // such as "-ORBthreadPerConnectionPolicy", "0"), runs `setup` (registrations), activates the
  // factories, reports their references and serves until this object goes (or the test
  // process dies). REQUIRES: no broker exists in this process yet (forking a running omniORB
  // is unsafe), so create every ServerProcess before the test process's own broker.
  explicit ServerProcess(std::function<void(Broker&)> setup,
                         std::vector<std::string> broker_options = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The stringified reference of a factory of the child, or of a published reference.
  const std::string& Ior(std::string_view factory) const;
  // Whether the child still runs.
  bool Running() const;
  // The child's process id (for reading /proc).
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int control_fd_ = -1;  // the child serves while this stays open
  std::map<std::string, std::string, std::less<>> iors_;
};

// In the child, during setup: reports one more reference under a name (ServerProcess::Ior
// answers it), for objects that are no factory.
void PublishReference(const std::string& name, const std::string& ior);

// Host and port of the first IIOP profile of a reference.
struct Endpoint {
  std::string host;
  int port = 0;
};
Endpoint EndpointOf(CORBA::Object* object);
// The object key of the first IIOP profile of a reference, as bytes.
std::string ObjectKeyOf(CORBA::Object* object);

// Arguments for a broker of the test process: loopback only.
struct LoopbackArgs {
  LoopbackArgs();
  int argc;
  char* argv[4];
};

}  // namespace talvex::orb::testing
