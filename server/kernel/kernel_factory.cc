#include "server/kernel/kernel_factory.h"

#include <memory>

#include "platform/orb/registry.h"
#include "server/kernel/kernel.h"

namespace talvex::kernel {

void RegisterKernelFactory() {
  orb::RegisterFactory({kKernelFactoryName, kKernelInstanceName, kKernelFactoryRepositoryId,
                        remote::kKernelIid, [] { return std::make_unique<TKernel>(); }});
}

}  // namespace talvex::kernel
