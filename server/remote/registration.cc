#include "server/remote/registration.h"

#include <memory>

#include "platform/orb/registry.h"
#include "server/remote/equipment_interface.h"
#include "server/remote/kernel_interface.h"
#include "server/remote/resources_interface.h"
#include "server/remote/stubs.h"
#include "server/remote/user_manager_interface.h"

namespace talvex::remote {

void RegisterInterfaces() {
  orb::RegisterStub(kKernelIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TKernelStub>(object);
  });
  orb::RegisterInterfaceId(kKernelIid, kKernelRepositoryId);
  orb::RegisterSkeleton(kKernelIid, orb::SkeletonOf<IKernel>(KernelInterface()));

  orb::RegisterStub(kUserManagerIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TUserManagerStub>(object);
  });
  orb::RegisterInterfaceId(kUserManagerIid, kUserManagerRepositoryId);
  orb::RegisterSkeleton(kUserManagerIid, orb::SkeletonOf<IUserManager>(UserManagerInterface()));

  orb::RegisterStub(kResourcesIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TResourcesStub>(object);
  });
  orb::RegisterInterfaceId(kResourcesIid, kResourcesRepositoryId);
  orb::RegisterSkeleton(kResourcesIid, orb::SkeletonOf<IResources>(ResourcesInterface()));

  orb::RegisterStub(kEquipmentIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TEquipmentStub>(object);
  });
  orb::RegisterInterfaceId(kEquipmentIid, kEquipmentRepositoryId);
  orb::RegisterSkeleton(kEquipmentIid, orb::SkeletonOf<IEquipment>(EquipmentInterface()));
}

}  // namespace talvex::remote
