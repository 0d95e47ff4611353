#pragma once
// The report job worker's statements, two registered sets: the jobs' (on a worker's session:
// the claim of the oldest queued job of a user who has none running, the database's statement
// timeout, the run and the outcome) and the locks' (on its lock connection, the guard's role:
// the job's and its user's locks, and the recovery of jobs whose lock no session holds).
#include "platform/db/statement_set.h"

namespace talvex::report_jobs {

const db::StatementSet& JobStatements();
const db::StatementSet& JobLockStatements();

}  // namespace talvex::report_jobs
