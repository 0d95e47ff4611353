// The document forms object's life: registration, keep-alive, disconnection, destruction.
#include "server/docformz/docformz.h"

#include <exception>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/packages/docf_calc_call_stack_cover.h"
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
  DropCalcStack();
  DocumentsPkg.reset();
  PkgValues.reset();
  PkgXml.reset();
  PkgProperties.reset();
  PkgXmlRepl.reset();
  ResourcesPkg.reset();
  core::TOSCM* sessions = core::OSCM();
  if (sessions == nullptr) return;
  try {
    if (SessionList) SessionList->FreeAll();
    // With Light above 0 the client's main session stays for its other objects.
    if (MainSession() != nullptr && FLight <= 0) {
      sessions->FreeSession(registration_.user_num(), "Kernel");
    }
  } catch (const std::exception&) {
    // The session manager logs its own failures; what it keeps goes with the client.
  }
}

void TDocFormz::Registering() {
  db::Session* main = MainSession().get();
  XmlFetchPool = search::NewStatementPool(kPoolSize, kXmlFetchTag, main);
  XmlValueFetchPool = search::NewStatementPool(kPoolSize, kXmlValueFetchTag, main);
  fetch_sessions_ = {};
  // Numbered sessions taken before stay with the session manager until the client goes.
  SessionList.emplace(static_cast<core::NumberedSessionOwner&>(*this));
  numbered_current_.reset();
  SessionCount = 0;
  DropCalcStack();  // a stack of an earlier registration lived on its sessions
  statements_.PointAt(main);
  DocumentsPkg = core::WrapperOn<core::TDocumentsPackage>(main);
  PkgValues = core::WrapperOn<core::TPkgValues>(main);
  PkgXml = core::WrapperOn<core::TPkgXml>(main);
  PkgProperties = core::WrapperOn<core::TPkgProperties>(main);
  PkgXmlRepl = core::WrapperOn<core::TPkgXmlRepl>(main);
  ResourcesPkg = core::WrapperOn<core::TResourcesPkg>(main);
  documents_registration_.Forget();  // another user's, maybe
  DocumentsPkg->RegisterUser(registration_.user_id(), 1);
  documents_registration_.Made(*main);
}

bool TDocFormz::Registered() {
  if (registration_.Registered()) return true;
  // The client's sessions went with its registration.
  numbered_current_.reset();
  DropCalcStack();
  if (SessionList) SessionList->ForgetAll();
  return false;
}

int32_t TDocFormz::UserNotification() {
  // Beside the object's running call (RunsBeside): the registration's user number and the
  // session manager alone, never the object's own sessions, which that call uses.
  const int32_t result = RegisteredObject::UserNotification();
  core::TOSCM* sessions = core::OSCM();
  if (result != 0 || sessions == nullptr) return result;
  // Through the session manager: a revived session gets its labels, SID and registration back,
  // as the kernel's keep-alive revives it.
  sessions->KeepAliveCheck(registration_.user_num(),
                           [this](const std::string& name, int, db::ConnectionCheck check) {
                             WriteUserProtocol(
                                 check == db::ccReconnected
                                     ? "Formz.UserNotification(ccReconnected) : Session "
                                       "reconnected successfuly " + name
                                     : "Formz.UserNotification(ccError) : Error during "
                                       "reconnect session " + name);
                           });
  return result;
}

std::shared_ptr<db::Session> TDocFormz::OwnerCurrentSession() const {
  return numbered_current_ != nullptr ? numbered_current_ : MainSession();
}

db::Session& TDocFormz::CurrentSession() {
  const std::shared_ptr<db::Session> current = OwnerCurrentSession();
  if (current == nullptr) throw std::runtime_error("Клиент не зарегистрирован");
  return *current;
}

void TDocFormz::FollowSession(const std::shared_ptr<db::Session>& session) {
  numbered_current_ = session == MainSession() ? nullptr : session;
  db::Session* current = session.get();
  if (DocumentsPkg != nullptr) DocumentsPkg->SetSession(current);
  statements_.PointAt(current);
  if (PkgXml != nullptr) PkgXml->SetSession(current);
  if (PkgValues != nullptr) PkgValues->SetSession(current);
  if (ResourcesPkg != nullptr) ResourcesPkg->SetSession(current);
}

void TDocFormz::RegisterOnCurrentSession() {
  if (DocumentsPkg == nullptr) throw std::runtime_error("DOCUMENTS: объект не зарегистрирован");
  db::Session& session = CurrentSession();
  if (documents_registration_.Stands(session)) return;
  documents_registration_.Forget();  // a registration that fails leaves nothing known
  DocumentsPkg->RegisterUser(registration_.user_id(), 1);
  documents_registration_.Made(session);
}

void TDocFormz::WriteUserProtocol(const std::string& text, bool start) {
  if (core::UsrMgr() != nullptr) core::UsrMgr()->SQLUser(registration_.user_num(), text, -1, start);
}

void TDocFormz::WriteFmtProtocol(const std::string& format,
                                 std::initializer_list<text::FormatArg> args) {
  if (core::UsrMgr() != nullptr) {
    core::UsrMgr()->WriteLineFmtLog(registration_.user_num(), format, args, ' ');
  }
}

}  // namespace talvex::docformz
