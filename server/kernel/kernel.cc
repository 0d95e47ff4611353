#include "server/kernel/kernel.h"

#include <stdexcept>

#include "server/core/notvisi_host.h"

namespace talvex::kernel {

TKernel::TKernel() = default;

TKernel::~TKernel() = default;

void TKernel::WriteUserProtocol(const std::string& /*text*/, bool /*start*/) {
  if (FUserNum < 0) return;
}

}  // namespace talvex::kernel
