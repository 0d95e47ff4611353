#pragma once
// Report procedures: a routine of the database, named by the client, run after the criteria
// in one block; it answers a number and a message and may leave documents for the client to
// refresh in TYPES_CRITERIES' refresh list. The name goes into the block's text, so only a
// routine name passes (an identifier, maybe qualified).
#include <cstdint>
#include <string>

#include "platform/db/object_value.h"
#include "platform/variant/variant.h"
#include "server/immediate_reports/report_host.h"
#include "server/immediate_reports/sql_report.h"

namespace talvex::db {
class Session;
}
namespace talvex::core {
class TTypesCriteries;
}

namespace talvex::immediate_reports {

// Runs routine `bsql`(EMSG$ => :EMSG$) after the criteria of `crit` on `session`; emsg := its
// message. Status -202 when its result is below 0 (no list); otherwise 0 with
// refresh_doc_list the refresh list that `types_criteries` (pointed at `session`) reads,
// packed and compressed (RefreshListTable). -100 after a failure (emsg: ReportErrorText;
// error line "Error during RunProcedure : %s"). Nothing is committed.
ReportAnswer RunReportProcedure(ReportHost& host, db::Session& session,
                                core::TTypesCriteries& types_criteries, const std::string& bsql,
                                const Variant& crit, std::string& emsg, Variant& refresh_doc_list);

// The refresh list of a procedure: one row of the procedure's name, an empty text, its
// message, 0, the documents to refresh (document_id, docprop_id; one row per element of
// `refresh`, a T_REFRESH_DOC_LIST) and an empty table of one integer column; compressed.
Variant RefreshListTable(const std::string& procedure, const std::string& emsg,
                         const db::ObjectValue& refresh);

}  // namespace talvex::immediate_reports
