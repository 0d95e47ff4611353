#pragma once
// The report job worker's statements, one registered set: the claim of the oldest queued job of
// a user who has none running (with the job's and the user's advisory locks), the recovery of
// jobs whose session went away, the statement timeout, the run and the outcome.
#include "platform/db/statement_set.h"

namespace talvex::report_jobs {

const db::StatementSet& JobStatements();

}  // namespace talvex::report_jobs
