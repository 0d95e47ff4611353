#pragma once
// The Access job's filling, in the server's process: after PKG_MDB_REPORT.RUN_JOB listed an
// ACCESS job's tables (t_report rows waiting to be filled) and made its history row, the
// template is filled from each table's query text with the Jet filler (platform/jet), each
// table's SQL_STATE set to its outcome and the file kept, zlib-packed, as the history row's
// body. Runs on the worker's session, inside the job's transaction.
#include <cstdint>

namespace talvex::db {
class Session;
}

namespace talvex::report_jobs {

// Fills job `job`'s tables; a table that cannot be filled (no template, no query text, a failing
// query, a value the filler refuses) gets the reason as its SQL_STATE and the others go on.
// Throws only what the database throws outside a table's own query (the job then fails).
void FillAccessJob(db::Session& session, int32_t job);

}  // namespace talvex::report_jobs
