#pragma once
// A client of the kernel's test server as the provider's suites drive it: logged in through a
// kernel object of its own, its SQL sent through Provider_Generic on its "Kernel" session.
#include <cstdint>
#include <memory>
#include <string>

#include "server/kernel/tests/kernel_server.h"
#include "server/provider/tests/provider_request.h"
#include "server/remote/stubs.h"

namespace talvex::provider::testing {

struct SqlClient {
  std::unique_ptr<remote::TKernelStub> kernel;
  int32_t usernum = -1;
  int32_t result = 1;  // what the registration answered
};

// Greets and registers a new kernel object of the test server as `login`.
inline SqlClient LogInClient(const std::string& login, const std::string& password) {
  SqlClient c{kernel::testing::KernelServer::Get().NewKernel()};
  const kernel::testing::Registration r = kernel::testing::LogIn(*c.kernel, login, password);
  c.result = r.result;
  c.usernum = r.usernum;
  return c;
}

// Provider_Generic of `word` with `sql` on the client's "Kernel" session: its status (a
// select's row count).
inline int32_t Provide(remote::TKernelStub& kernel, const std::string& word, const std::string& sql) {
  Variant out, out1;
  int32_t rcode = 1;
  kernel.Call<&remote::IKernel::Provider_Generic>(Request(word, sql), out, Variant(), out1, -1, rcode);
  return rcode;
}

}  // namespace talvex::provider::testing
