#include "server/directory/documents.h"

#include "server/core/packages/documents_package.h"
#include "server/core/sessions/session_manager.h"

namespace talvex::directory {

TDocuments::TDocuments() : RegisteredObject("Documents") {}

TDocuments::~TDocuments() {
  if (registration_.session() == nullptr || light_ != -1) return;
  // No part of the server takes a session of this purpose: nothing is freed but the
  // reference.
  if (core::TOSCM* sessions = core::OSCM()) {
    sessions->FreeSession(registration_.user_num(), "Documents");
  }
  registration_.ForgetSession();
}

void TDocuments::Registering() {
  package_ = core::WrapperOn<core::TDocumentsPackage>(registration_.session().get());
  package_->RegisterUser(registration_.user_id(), 1);
}

}  // namespace talvex::directory
