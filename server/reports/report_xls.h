#pragma once
// TReportXls: the report object, one per client. A plain interface: every operation answers
// its HRESULT first; RegisterUser answers its status in the HRESULT and in `res` alike.
#include <cstdint>
#include <memory>

#include "server/registration/client_registration.h"
#include "server/remote/report_xls_interface.h"

namespace talvex::db {
class Query;
}

namespace talvex::core {
class TDocumentsPackage;
class TPkgMdbReport;
}

namespace talvex::reports {

class TReportXls final : public remote::IReportXls {
 public:
  TReportXls();
  ~TReportXls() override;

  // 0, -202 when the join is refused, -201 after a failure (logged), in both places.
  int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection,
                       int32_t& res) override;
  // Lets the client's "Reports" session go and forgets the object's session; 0.
  int32_t UnregisterUser() override;
  // Ends the client's whole registration; 0 (failures are logged).
  int32_t DisconnectUser() override;

  bool ClientGone() const override { return registration_.ClientGone(); }

 private:
  registration::ClientRegistration registration_;
  std::unique_ptr<db::Query> FModuleQuery;
  std::unique_ptr<core::TPkgMdbReport> FPkgMdbReport;
  std::unique_ptr<core::TDocumentsPackage> FDocumentsPkg;
};

}  // namespace talvex::reports
