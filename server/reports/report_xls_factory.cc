#include "server/reports/report_xls_factory.h"

#include "server/remote/object_factory.h"
#include "server/reports/report_xls.h"

namespace talvex::reports {

void RegisterReportXlsFactory() {
  remote::RegisterObjectFactory<TReportXls>("ReportXls", remote::kReportXlsIid);
}

}  // namespace talvex::reports
