// The resources object's life: registration, the shared lookups' frame, the generic provider.
#include "server/directory/resources.h"

#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/users/users_registry.h"
#include "server/directory/resources_statements.h"
#include "server/resource_lookups/resource_lookups.h"

namespace talvex::directory {

// The runner gets callbacks for the session and the protocol, so each operation sees the session
// current at its call, which is null before registration.
TResources::TResources()
    : RegisteredObject("Resources"),
      ops_(ResourcesStatements(), [this] { return Session(); },
           [this](const std::string& text) { WriteUserProtocol(text); }) {}

TResources::~TResources() = default;

db::Session* TResources::Session() {
  return registration_.Registered() ? registration_.session().get() : nullptr;
}

void TResources::WriteUserProtocol(const std::string& text) {
  // Nothing is written while UsrMgr() is null.
  if (core::UsrMgr() != nullptr) core::UsrMgr()->SQLUser(registration_.user_num(), text, -1, false);
}

int32_t TResources::SharedLookup(
    const std::function<resource_lookups::Answer(db::Session&)>& lookup) {
  db::Session* session = Session();
  // Before registration the lookup is not run.
  if (session == nullptr) return kNotFound;
  const resource_lookups::Answer answer = lookup(*session);
  // Only a non-empty failure text reaches the protocol; the answer's status is returned either
  // way.
  if (!answer.failure.empty()) WriteUserProtocol(answer.failure);
  return answer.status;
}

int32_t TResources::Provider_Generic(const Variant& inparam, Variant& outparam,
                                     const Variant& inparam1, Variant& outparam1) {
  outparam = Variant();
  outparam1 = Variant();
  if (!registration_.Registered()) return registration::kRefused;
  // Here the provider gets the registration's session itself, with no session number.
  return provider_.Run([this] { return registration_.session(); }, inparam, outparam, inparam1,
                       outparam1);
}

// All three wrappers are built on the registered session, and only then is the user registered
// through documents_.
void TResources::Registering() {
  db::Session* session = registration_.session().get();
  hierarchy_ = core::WrapperOn<core::TPkgHierarchy>(session);
  resources_ = core::WrapperOn<core::TResourcesPkg>(session);
  documents_ = core::WrapperOn<core::TDocumentsPackage>(session);
  documents_->RegisterUser(registration_.user_id(), 2);
}

}  // namespace talvex::directory
