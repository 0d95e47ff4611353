#pragma once
// The Access job's filling, in the server's process: after PKG_MDB_REPORT.RUN_JOB listed an
// ACCESS job's tables (t_report rows waiting to be filled) and made its history row, the
// template is filled from each table's query text with the Jet filler (platform/jet), each
// table's SQL_STATE set to its outcome and the file kept, zlib-packed, as the history row's
// body. The queries run first, read-only and writing nothing (FillAccessTables); what came of
// them is written after (WriteAccessFill), so that a fill whose session was ended under a query
// (the query went on after its cancels) is written on the worker's next session like any
// other. The template and the file are held in memory within their bounds
// (server/immediate_reports/access_fill.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/jet/jet_file.h"

namespace talvex::db {
class Session;
}

namespace talvex::report_jobs {

struct AccessTable {
  int32_t order_num = 0;
  std::string table_name;
  std::string query;
  std::string state;  // its SQL_STATE: what came of it
};

// What filling an Access job's tables came to, nothing of it written yet.
struct AccessFill {
  double history_id = 0;
  std::vector<AccessTable> tables;   // in their order; none: the job lists no table
  call::Charge held;                 // the file, and what filling it takes, under the job's user
  std::optional<jet::JetFile> file;  // none without a template
  // A table's query was cancelled (its time bound, the lock watch, the worker's stop) or lost
  // its session: the job ended there, with this error. Empty when none was.
  std::string interrupted;
};

// Runs job `job`'s table queries read-only on `session` and fills the template in memory. A
// table that cannot be filled (no template, a template past its bound, no query text, a failing
// query, a value the filler refuses, a file past its bound) gets the reason as its state and
// the others go on; after an interrupted query the tables after it say that the job ended and
// are not run. Throws what the database throws outside a table's own query (the job then
// fails).
AccessFill FillAccessTables(db::Session& session, int32_t job);

// Writes `fill` on `session`, in its transaction: each table's SQL_STATE, then the file as the
// history row's body; an interrupted fill keeps no file, and its history row goes (no report
// stands for it). Throws what the database throws.
void WriteAccessFill(db::Session& session, const AccessFill& fill);

}  // namespace talvex::report_jobs
