#pragma once
// The HTML report: a routine of the database, named by the client, writes a report's HTML
// into a LOB. The criteria and the call run in one block on the report's session. The name
// goes into the block's text, so only a routine name passes (an identifier, maybe qualified).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/variant/variant.h"
#include "server/immediate_reports/report_host.h"
#include "server/immediate_reports/sql_report.h"

namespace talvex::db {
class Session;
}

namespace talvex::immediate_reports {

// Status 0 with Ohtml the HTML's bytes in code page 1251 ('?' for a character without one;
// nothing when the routine left the LOB NULL), -202 when the routine's result is not 0, -100
// after a failure (error line "Error during GetRepHtml : %s"). emsg: the routine's message,
// or the failure's (ReportErrorText). With `save_num_report` the block also makes a history
// row of that report number (PKG_MDB_REPORT.INS_REPORT), whose body becomes the packed HTML
// after a 0 result. Nothing is committed.
ReportAnswer RunHtmlReport(ReportHost& host, db::Session& session, const Variant& crit,
                           const std::string& ofunction, std::optional<int32_t> save_num_report,
                           Variant& Ohtml, std::string& emsg);

}  // namespace talvex::immediate_reports
