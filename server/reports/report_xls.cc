#include "server/reports/report_xls.h"

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_manager.h"
#include "server/registration/object_steps.h"

namespace talvex::reports {

TReportXls::TReportXls() = default;

TReportXls::~TReportXls() = default;

int32_t TReportXls::RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection,
                                 int32_t& res) {
  res = registration::RegisterClient(registration_, usernum, contact_id, IDConnection,
                                     "ReportXls", [this] {
                                       db::Session* session = registration_.session().get();
                                       FModuleQuery = core::NewModuleQuery();
                                       FPkgMdbReport =
                                           core::WrapperOn<core::TPkgMdbReport>(session);
                                       FDocumentsPkg =
                                           core::WrapperOn<core::TDocumentsPackage>(session);
                                       FDocumentsPkg->RegisterUser(registration_.user_id(), 2);
                                     });
  if (res == registration::kRegistered) NoteRegistered();
  return res;
}

int32_t TReportXls::UnregisterUser() {
  if (registration_.session() != nullptr) {
    if (core::TOSCM* sessions = core::OSCM()) {
      sessions->FreeSession(registration_.user_num(), "Reports");
    }
    registration_.ForgetSession();
  }
  return 0;
}

int32_t TReportXls::DisconnectUser() {
  registration::Disconnect(registration_);
  return 0;
}

}  // namespace talvex::reports
