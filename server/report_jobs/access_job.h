#pragma once
// The Access job's filling, in the server's process: after PKG_MDB_REPORT.RUN_JOB listed an
// ACCESS job's tables (t_report rows waiting to be filled) and made its history row, the
// template is filled from each table's query text with the Jet filler (platform/jet), each
// table's SQL_STATE set to its outcome and the file kept, zlib-packed, as the history row's
// body. Runs on the worker's session, inside the job's transaction. The template and the file
// are held in memory within their bounds (server/immediate_reports/access_fill.h).
#include <cstdint>
#include <stdexcept>

namespace talvex::db {
class Session;
}

namespace talvex::report_jobs {

// A table's query was cancelled (the statement timeout, or the worker's stop): the job ends
// there. Its table's SQL_STATE names the cancel and the tables after it say that the job
// ended; no file is kept, and the history row goes. what(): the cancel's error.
class TablesInterrupted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills job `job`'s tables; a table that cannot be filled (no template, a template past its
// bound, no query text, a failing query, a value the filler refuses, a file past its bound)
// gets the reason as its SQL_STATE and the others go on, but for a cancelled query
// (TablesInterrupted). Throws what the database throws outside a table's own query (the job
// then fails).
void FillAccessJob(db::Session& session, int32_t job);

}  // namespace talvex::report_jobs
