/*
 * The life of the per-client documents object and the plumbing its operations share. Registering
 * wraps the client's session in the documents package, registers the user there, and builds the
 * glossary and the text packer, whose protocol lines come back through WriteProtocol. Every
 * operation then goes through Run, which turns an exception into a status and a server-log or
 * protocol line. The destructor drops the search, packer and glossary before it may free the
 * session.
 */
#include "server/directory/documents.h"

#include <exception>

#include "server/core/log/log_file.h"
#include "server/core/packages/documents_package.h"
#include "server/core/sessions/numbered_sessions.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/users/users_registry.h"
#include "server/directory/doc_glossary.h"
#include "server/directory/documents_search_pages.h"
#include "platform/db/query.h"
#include "server/fulltext/text_packer.h"

namespace talvex::directory {

TDocuments::TDocuments() : RegisteredObject("Documents") {}

// The search, the packer and the glossary are reset before the session can be freed. The packer
// goes before the glossary because it was built on *glossary_.
TDocuments::~TDocuments() {
  search_.reset();
  packer_.reset();
  glossary_.reset();
  if (registration_.session() == nullptr || light_ != -1) return;
  // No part of the server takes a session of this purpose: nothing is freed but the
  // reference.
  if (core::TOSCM* sessions = core::OSCM()) {
    sessions->FreeSession(registration_.user_num(), "Documents");
  }
  registration_.ForgetSession();
}

void TDocuments::Registering() {
  const std::shared_ptr<db::Session>& session = registration_.session();
  package_ = core::WrapperOn<core::TDocumentsPackage>(session.get());
  package_->RegisterUser(registration_.user_id(), 1);
  glossary_ = std::make_unique<DocGlossary>(session);
  packer_ = std::make_unique<fulltext::TextPacker>(
      *glossary_, [this](const std::string& line) { WriteProtocol(line); });
}

int32_t TDocuments::Run(const OperationFailure& failure,
                        const std::function<int32_t(db::Session&)>& body) {
  if (!registration_.Registered()) return kNotFound;
  // A copy of the shared pointer keeps the session alive for the whole body and a possible
  // rollback, even if the registration drops its own reference meanwhile.
  const std::shared_ptr<db::Session> session = registration_.session();
  try {
    return body(*session);
  } catch (const std::exception& e) {
    if (failure.rollback) RollBack(*session);
    const std::string line = std::string(failure.text) + e.what();
    if (failure.line == OperationFailure::Line::kServerLog) {
      core::LogMessage(line, failure.mark);
    } else {
      WriteProtocol(line);
    }
    return failure.status;
  }
}

void TDocuments::WriteProtocol(const std::string& text) {
  if (core::UsrMgr() != nullptr) core::UsrMgr()->SQLUser(registration_.user_num(), text, -1, false);
}

std::shared_ptr<db::Session> TDocuments::SessionOfNumber(int32_t rbn) {
  if (rbn < 0) return registration_.session();
  return core::NumberedSessionOf(registration_.user_num(), registration_.connection_id(), rbn);
}

}  // namespace talvex::directory
