#pragma once
// The client stubs of the server's interfaces. The server never binds to its own objects; the
// stubs serve programs that do (the tests, the benchmarks).
#include "platform/orb/stub.h"
#include "server/remote/equipment_interface.h"
#include "server/remote/kernel_interface.h"
#include "server/remote/resources_interface.h"
#include "server/remote/user_manager_interface.h"

namespace talvex::remote {

class TKernelStub final : public orb::DualStub<IKernel> {
 public:
  explicit TKernelStub(CORBA::Object* object) : DualStub(object, KernelInterface()) {}
};

class TUserManagerStub final : public orb::DualStub<IUserManager> {
 public:
  explicit TUserManagerStub(CORBA::Object* object) : DualStub(object, UserManagerInterface()) {}
};

class TResourcesStub final : public orb::DualStub<IResources> {
 public:
  explicit TResourcesStub(CORBA::Object* object) : DualStub(object, ResourcesInterface()) {}
};

class TEquipmentStub final : public orb::DualStub<IEquipment> {
 public:
  explicit TEquipmentStub(CORBA::Object* object) : DualStub(object, EquipmentInterface()) {}
};

}  // namespace talvex::remote
