#pragma once
// TKernel: the kernel object, one per client (a new one for each "CreateInstance" of
// KernelFactory). Its operations are built Part by Part; until one is, IKernel's default fails
// the client's call with NO_IMPLEMENT.
#include "server/remote/kernel_interface.h"

namespace talvex::kernel {

class TKernel final : public remote::IKernel {};

}  // namespace talvex::kernel
