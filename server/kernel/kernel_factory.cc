/*
 * Registers the kernel's remote factory under the name "Kernel" with the kernel interface id.
 */
#include "server/kernel/kernel_factory.h"

#include "server/kernel/kernel.h"
#include "server/remote/object_factory.h"

namespace talvex::kernel {

void RegisterKernelFactory() { remote::RegisterObjectFactory<TKernel>("Kernel", remote::kKernelIid); }

}  // namespace talvex::kernel
