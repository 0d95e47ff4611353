#include "server/directory/resources.h"

#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/resources_pkg.h"

namespace talvex::directory {

TResources::TResources() : RegisteredObject("Resources") {}

TResources::~TResources() = default;

void TResources::Registering() {
  db::Session* session = registration_.session().get();
  hierarchy_ = core::WrapperOn<core::TPkgHierarchy>(session);
  resources_ = core::WrapperOn<core::TResourcesPkg>(session);
  documents_ = core::WrapperOn<core::TDocumentsPackage>(session);
  documents_->RegisterUser(registration_.user_id(), 2);
}

}  // namespace talvex::directory
