#pragma once
// TResources: the resources object (measurement units and rules, resource trees, zones,
// processes, roles), one per client; RegisterUser binds it to the client's "Kernel" session.
#include <memory>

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

 private:
  // PKG_HIERARCHY, RESOURCES_PKG and DOCUMENTS on the session, the user registered in
  // DOCUMENTS (regime 2).
  void Registering() override;

  std::unique_ptr<core::TPkgHierarchy> hierarchy_;
  std::unique_ptr<core::TResourcesPkg> resources_;
  std::unique_ptr<core::TDocumentsPackage> documents_;
};

}  // namespace talvex::directory
