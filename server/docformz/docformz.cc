// The document forms object's life: registration, keep-alive, disconnection, destruction.
#include "server/docformz/docformz.h"

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/users/users_registry.h"

namespace talvex::docformz {
namespace {

constexpr int kPoolSize = 11;
constexpr int kXmlFetchTag = 1000;
constexpr int kXmlValueFetchTag = 1100;

}  // namespace

TDocFormz::TDocFormz() : RegisteredObject("DocFormz", true) {}

TDocFormz::~TDocFormz() {
  DocumentsPkg.reset();
  PkgValues.reset();
  PkgXml.reset();
  PkgProperties.reset();
  PkgXmlRepl.reset();
  ResourcesPkg.reset();
  core::TOSCM* sessions = core::OSCM();
  if (sessions == nullptr) return;
  for (const core::NumberedSession& entry : SessionList) {
    if (!entry.name.empty()) sessions->FreeSession(registration_.user_num(), "DocFormz" + entry.name);
  }
  // With Light above 0 the client's main session stays for its other objects.
  if (registration_.session() != nullptr && FLight <= 0) {
    sessions->FreeSession(registration_.user_num(), "Kernel");
  }
}

void TDocFormz::Registering() {
  db::Session* main = registration_.session().get();
  ModuleQuery = core::NewModuleQuery();
  XmlFetchPool = search::NewStatementPool(kPoolSize, kXmlFetchTag, main);
  XmlValueFetchPool = search::NewStatementPool(kPoolSize, kXmlValueFetchTag, main);
  SessionList.clear();
  SessionCount = 0;
  DocumentsPkg = core::WrapperOn<core::TDocumentsPackage>(main);
  PkgValues = core::WrapperOn<core::TPkgValues>(main);
  PkgXml = core::WrapperOn<core::TPkgXml>(main);
  PkgProperties = core::WrapperOn<core::TPkgProperties>(main);
  PkgXmlRepl = core::WrapperOn<core::TPkgXmlRepl>(main);
  ResourcesPkg = core::WrapperOn<core::TResourcesPkg>(main);
  DocumentsPkg->RegisterUser(registration_.user_id(), 1);
}

int32_t TDocFormz::UserNotification() {
  const int32_t result = RegisteredObject::UserNotification();
  if (result != 0 || !registration_.Registered()) return result;
  // The current session: the main one until the numbered-session operations move it.
  db::Session& session = *registration_.session();
  try {
    // Through the session manager while it holds the session: a revived one gets its labels,
    // SID and registration back, as the kernel's keep-alive revives it.
    core::TOSCM* sessions = core::OSCM();
    const db::ConnectionCheck check =
        sessions != nullptr ? sessions->CheckSession(&session, core::TOSCM::Probe::kRoundTrip)
                            : session.CheckConnection(true);
    switch (check) {
      case db::ccError:
        WriteUserProtocol("Formz.UserNotification(ccError) : Error during reconnect session " +
                          session.Name());
        break;
      case db::ccReconnected:
        WriteUserProtocol(
            "Formz.UserNotification(ccReconnected) : Session reconnected successfuly " +
            session.Name());
        break;
      case db::ccOK:
        break;
    }
  } catch (const std::exception&) {
    // A keep-alive never fails for a check of a session.
  }
  return result;
}

void TDocFormz::WriteUserProtocol(const std::string& text) {
  if (core::UsrMgr() != nullptr) core::UsrMgr()->SQLUser(registration_.user_num(), text, -1, false);
}

}  // namespace talvex::docformz
