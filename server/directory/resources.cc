#include "server/directory/resources.h"

#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/resources_pkg.h"

namespace talvex::directory {

TResources::TResources() : RegisteredObject("Resources") {}

TResources::~TResources() = default;

int32_t TResources::Provider_Generic(const Variant& inparam, Variant& outparam,
                                     const Variant& inparam1, Variant& outparam1) {
  outparam = Variant();
  outparam1 = Variant();
  if (!registration_.Registered()) return registration::kRefused;
  return provider_.Run([this] { return registration_.session(); }, inparam, outparam, inparam1,
                       outparam1);
}

void TResources::Registering() {
  db::Session* session = registration_.session().get();
  hierarchy_ = core::WrapperOn<core::TPkgHierarchy>(session);
  resources_ = core::WrapperOn<core::TResourcesPkg>(session);
  documents_ = core::WrapperOn<core::TDocumentsPackage>(session);
  documents_->RegisterUser(registration_.user_id(), 2);
}

}  // namespace talvex::directory
