#pragma once
// Access reports: a template file filled by report queries. The report object's version calls
// PKG_MDB_REPORT.CREATE_REPORT: a database that makes the file answers 0, and the file is handed
// over from the folder that the settings map the directory to; this schema's answers 1 with
// the file's name, and the server fills the template (platform/jet) from the same queries, run
// on the client's session, and hands the filled file over from memory, writing none.
#include <cstdint>
#include <string>

#include "platform/variant/variant.h"
#include "server/immediate_reports/report_host.h"
#include "server/immediate_reports/sql_report.h"

namespace talvex::db {
class Session;
}
namespace talvex::core {
class TPkgMdbReport;
}

namespace talvex::immediate_reports {

// The template number of Access report document `regime` (its RMDB field, when it is a
// REPORTS document), -1 when it has none. Throws what the database throws.
int32_t TemplateNumber(db::Session& session, int32_t regime);

// The report object's Access report on `session` with `package` (a PKG_MDB_REPORT on it).
// `listin` (packed, compressed): one row per report query, column 0 its number (when a
// number), 1 the table name, 3 the query (rows whose query is blank are skipped), 4 the xml
// flag. Status 0 with listout the file's bytes (not packed; nothing when the folder has no
// such file); -201 when the database answers no file or the filler refuses a value (emsg its
// ERRM or the filler's message, two error lines); -100
// after a failure (emsg the message).
ReportAnswer RunDatabaseAccessReport(ReportHost& host, db::Session& session,
                                     core::TPkgMdbReport& package, int32_t regime,
                                     const Variant& listin, const Variant& listCrit,
                                     Variant& listout, std::string& emsg);

}  // namespace talvex::immediate_reports
