#pragma once
// A test-only remote object of the kernel's test server: it drives the one-second sweep (and a
// whole tick) and the release of idle objects, and stands in for the client's other remote
// objects, which run statements on the client's shared sessions. It lives as long as the
// server.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/stub.h"
#include "platform/variant/variant.h"

namespace talvex::orb {
class Broker;
}

namespace talvex::kernel::testing {

inline constexpr char kKernelControlIid[] = "11111111-0000-0000-0000-0000000000C1";

class IKernelControl : public orb::IAppServer {
 public:
  // Runs the dead-client sweep `ticks` times; answers how many clients it dropped.
  virtual int32_t Sweep(int32_t ticks) = 0;
  // Runs `sql` on the client's session named purpose + usernum ("DocFormz1" of user 3 is
  // "DocFormz13"), without committing. 0, or -1 with the database's error text; -2 when the
  // client has no such session.
  virtual int32_t Exec(int32_t usernum, const std::string& purpose, const std::string& sql,
                       std::string& error) = 0;
  // The SID of the client's first session of that purpose, -1 when none.
  virtual int32_t Sid(int32_t usernum, const std::string& purpose) = 0;
  // Releases the idle objects as talvex-server's timer does, with the graces the settings
  // name now (ObjectGraceSeconds, UnregisteredGraceSeconds); answers how many went.
  virtual int32_t ReleaseObjects() = 0;
  // The registry's unread-mail counter of the client's entry.
  virtual int32_t MailCount(int32_t usernum) = 0;
  // The value itself: a bare round trip through the broker, for the benchmarks.
  virtual Variant Echo(const Variant& value) = 0;
  // A byte array of `reply_octets` octets, whatever `request` holds: a call that does nothing
  // with a request and a reply of the sizes the caller picks (the floor of a remote call).
  virtual Variant Sized(const Variant& request, int32_t reply_octets) = 0;
  // One tick of the host's timer, as talvex-server's loop runs it (the sweep, then the main
  // session's check with its reconnection); 1 when the main session is connected after it.
  virtual int32_t Tick() = 0;
  // What the clients' calls hold of the server's memory now (platform/call), in KiB.
  virtual int32_t CallMemoryKib() = 0;
};

using KernelControlStub = orb::DualStub<IKernelControl>;

// In the server: registers the interface and "KernelControlFactory", whose objects release
// the broker's idle objects.
void RegisterKernelControl(orb::Broker& broker);
// In the test process: registers the interface's stub.
void RegisterKernelControlStub();

}  // namespace talvex::kernel::testing
