#pragma once
// The immediate reports' fixed statements, one set: the criteria block, a criterion's value,
// an Access report's template number and a history row's body.
#include "platform/db/statement_set.h"

namespace talvex::immediate_reports {

const db::StatementSet& ReportStatements();

}  // namespace talvex::immediate_reports
