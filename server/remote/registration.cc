#include "server/remote/registration.h"

#include <memory>

#include "platform/orb/registry.h"
#include "server/remote/docformz_interface.h"
#include "server/remote/kernel_interface.h"
#include "server/remote/stubs.h"

namespace talvex::remote {

void RegisterInterfaces() {
  orb::RegisterStub(kKernelIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TKernelStub>(object);
  });
  orb::RegisterInterfaceId(kKernelIid, kKernelRepositoryId);
  orb::RegisterSkeleton(kKernelIid, orb::SkeletonOf<IKernel>(KernelInterface()));
  orb::RegisterStub(kDocFormzIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TDocFormzStub>(object);
  });
  orb::RegisterInterfaceId(kDocFormzIid, kDocFormzRepositoryId);
  orb::RegisterSkeleton(kDocFormzIid, orb::SkeletonOf<IDocFormz>(DocFormzInterface()));
}

}  // namespace talvex::remote
