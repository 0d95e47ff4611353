#pragma once
// TResources: the resources object (measurement units and rules, resource trees, zones,
// processes, roles), one per client; RegisterUser binds it to the client's "Kernel" session.
#include <memory>

#include "server/provider/generic_provider.h"
#include "server/registration/registered_object.h"
#include "server/remote/resources_interface.h"

namespace talvex::core {
class TDocumentsPackage;
class TPkgHierarchy;
class TResourcesPkg;
}

namespace talvex::directory {

class TResources final : public registration::RegisteredObject<remote::IResources> {
 public:
  TResources();
  ~TResources() override;

  // The provider on the object's session. -202 with both outs Empty before registration.
  // Failures write no log line.
  int32_t Provider_Generic(const Variant& inparam, Variant& outparam, const Variant& inparam1,
                           Variant& outparam1) override;

 private:
  // PKG_HIERARCHY, RESOURCES_PKG and DOCUMENTS on the session, the user registered in
  // DOCUMENTS (regime 2).
  void Registering() override;

  std::unique_ptr<core::TPkgHierarchy> hierarchy_;
  std::unique_ptr<core::TResourcesPkg> resources_;
  std::unique_ptr<core::TDocumentsPackage> documents_;
  provider::GenericProvider provider_;
};

}  // namespace talvex::directory
