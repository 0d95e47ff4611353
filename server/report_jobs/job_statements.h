#pragma once
// The report job worker's statements, one registered set: the claim of the oldest queued job
// (with its advisory lock), the recovery of jobs whose session went away, the run and the
// outcome.
#include "platform/db/statement_set.h"

namespace talvex::report_jobs {

const db::StatementSet& JobStatements();

}  // namespace talvex::report_jobs
