/*
 * Construction, teardown and the registration check of the kernel object. The constructor wires
 * the generic provider to write its failures into the client's protocol. Teardown hands the
 * client's sessions back to the session manager, unless the registration is shared. Registered
 * asks the users registry; when the registry has ended the entry, ForgetSessions drops every
 * session reference, pool and package wrapper without handing anything back.
 */
#include "server/kernel/kernel.h"

#include <exception>
#include <stdexcept>

#include "server/core/log/client_text.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/docf_calc_call_stack_cover.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/packages/send_msg.h"
#include "server/core/packages/types_criteries.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/users/users_registry.h"

namespace talvex::kernel {

TKernel::TKernel()
    : FUsrMgr(core::UsrMgr()),
      provider_([this](const std::string& sql, const std::string& message) {
        FUsrMgr->WriteLineFmtLog(FUserNum, "Error during Provider_Generic : %s = %s",
                                 {core::ClientText(sql), core::ClientText(message)}, ' ');
      }) {
  if (FUsrMgr == nullptr) throw std::runtime_error("Сервер без списка клиентов");
}

core::TOSCM& TKernel::Sessions() const {
  core::TOSCM* oscm = core::OSCM();
  if (oscm == nullptr) throw std::runtime_error("Сервер без менеджера сессий");
  return *oscm;
}

TKernel::~TKernel() {
  // Under a shared registration the "Kernel" session is the client's, not this object's, so
  // nothing is freed; before registration there is nothing to free.
  if (FSession == nullptr || shares_registration_) return;
  try {
    Sessions().FreeSession(FUserNum, "Kernel");
    if (SessionList) SessionList->FreeAll();
  } catch (const std::exception& e) {
    core::LogMessage(std::string("Error during CorbaDataModuleDestroy : ") + e.what(), '?');
  }
}

bool TKernel::ClientGone() const { return FUsrMgr->RegistrationEnded(FUserNum); }

void TKernel::CancelRunning() {
  // Uses the atomic copy because this runs on another thread beside the object's call; -1 (no
  // registration) cancels nothing.
  const int32_t user_num = shared_user_num_;
  if (user_num >= 0 && core::OSCM() != nullptr) core::OSCM()->BreakUser(user_num);
}

bool TKernel::Registered() {
  if (FSession == nullptr) return false;
  if (FUsrMgr->IsActiveUser(FUserNum, FUserId)) return true;
  ForgetSessions();
  return false;
}

void TKernel::ForgetSessions() {
  // No statement may keep pointing at a session once nothing here holds it.
  statements_.Unpoint(FSession.get());
  if (SessionList) {
    // Each listed session is unpointed while the list still names it, before ForgetAll drops the
    // entries.
    for (const core::NumberedSession& entry : SessionList->Entries()) {
      statements_.Unpoint(entry.session.get());
    }
    SessionList->ForgetAll();
  }
  // Assigned, not cleared, so that their storage goes too.
  SearchPool = search::StatementPool();
  ValuePool = search::StatementPool();
  // Wrappers and statements go before FSession and documents_session_, the sessions they point at.
  AnalyticsQuery.reset();
  pkgHierarchy.reset();
  pkgDocuments.reset();
  pkgResources.reset();
  pkgXml.reset();
  pkgValues.reset();
  pkgProperties.reset();
  pkgXmlRepl.reset();
  pkgTypesCriteries.reset();
  pkgMdbReport.reset();
  pkgSendMsg.reset();
  pkgDocfCalcCallStackCover.reset();
  calc_stack_session_.reset();
  FSession.reset();
  documents_session_.reset();
}

void TKernel::MarkActivity() { FUsrMgr->ResetTicks(); }

void TKernel::WriteUserProtocol(const std::string& text, bool start) {
  FUsrMgr->SQLUser(FUserNum, text, FSid, start);
}

}  // namespace talvex::kernel
