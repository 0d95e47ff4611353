// The kernel's generic SQL provider: the provider of server/provider on the kernel's sessions,
// its failures written into the client's protocol.
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/provider/provider_session.h"

namespace talvex::kernel {

int32_t TKernel::Provider_Generic(const Variant& inparam, Variant& outparam,
                                  const Variant& inparam1, Variant& outparam1,
                                  int32_t num_session) {
  outparam = Variant();
  outparam1 = Variant();
  // Refused before registration: the factory's objects are anyone's to create.
  if (!Registered()) return kSqlEof;
  return provider_.Run(
      [&] { return provider::ProviderSession(num_session, FSession, FUserNum, FSchemaID); },
      inparam, outparam, inparam1, outparam1);
}

}  // namespace talvex::kernel
