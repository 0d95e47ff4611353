#pragma once
// The statements of the kernel's report jobs and report history, one registered set: the
// tables of a table report's newest run (QGetSqlReport) and the history read, a block that
// hands the criteria over bound and calls PKG_MDB_REPORT.GET_REPORT. The history write is
// the immediate reports' body statement (server/immediate_reports, SaveReportBody).
#include "platform/db/statement_set.h"

namespace talvex::kernel {

const db::StatementSet& ReportJobStatements();

}  // namespace talvex::kernel
