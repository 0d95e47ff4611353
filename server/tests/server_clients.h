#pragma once
// A talvex-server child (server_child.h) with clients over IIOP, as desktop clients reach it:
// objects from its factories, logins of contacts with a password, and what the server process
// holds in memory.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/orb/broker.h"
#include "platform/orb/stub.h"
#include "platform/orb/testing/server_process.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"
#include "server/tests/server_child.h"

namespace talvex::testing {

// A member of a fixture whose calls in flight pass omniORB's five connections to one server
// (past them a call waits for a connection to come free, not for the server): the test's broker
// opens a connection per call in flight, as many desktop clients would. Made before SetUp makes
// the broker.
class ConnectionPerCall {
 public:
  ConnectionPerCall() { setenv("ORBmaxGIOPConnectionPerServer", "100", 1); }
  ~ConnectionPerCall() { unsetenv("ORBmaxGIOPConnectionPerServer"); }
  ConnectionPerCall(const ConnectionPerCall&) = delete;
  ConnectionPerCall& operator=(const ConnectionPerCall&) = delete;
};

class ServerClientTest : public ServerChildTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings with the handshake key that kernel::testing::LogIn uses, and `extra` lines.
  void WriteClientSettings(const std::string& extra = "");
  // Runs `sql` as the schema's owner on the server's database and commits; the first column
  // of the first row, if any.
  std::string Run(const std::string& sql);
  // A contact `login` with the password "secret" and the rights of an ordinary user.
  void AddContact(int32_t id, const std::string& login);

  std::unique_ptr<remote::TKernelStub> NewKernel();
  std::unique_ptr<orb::Stub> NewObject(const std::string& instance, const char* iid);
  // A new kernel logged in as `login`; its registration in *registration.
  std::unique_ptr<remote::TKernelStub> LogIn(const std::string& login, const std::string& password,
                                             kernel::testing::Registration* registration);
  // The same, the registration expected to pass (a failure of the test when it does not).
  std::unique_ptr<remote::TKernelStub> LoggedIn(const std::string& login, const std::string& password = "secret");

  // The server process's resident memory now and at its peak (VmRSS, VmHWM), in bytes.
  int64_t ResidentBytes() const { return Status("VmRSS:"); }
  int64_t PeakResidentBytes() const { return Status("VmHWM:"); }
  // Makes the peak start again from what is resident now.
  void ResetPeak() const;
  // A field of a process's status in kilobytes ("VmRSS:", "RssAnon:"), in bytes.
  static int64_t StatusOf(int pid, const std::string& field);

 private:
  int64_t Status(const std::string& field) const { return StatusOf(pid_, field); }

  orb::testing::LoopbackArgs args_;
  std::unique_ptr<orb::Broker> broker_;
};

}  // namespace talvex::testing
