#pragma once
// The SQL report: the rows of a query the client sends, as two packed tables (list: one column
// per field, kinds by field type; listName: the field names). The client's text is its own SQL
// by design: it runs as given, read-only (one query that cannot write; anything else fails).
#include <cstdint>
#include <string>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"
#include "server/immediate_reports/report_host.h"

namespace talvex::db {
class Session;
}

namespace talvex::immediate_reports {

// Where the two objects' SQL reports differ.
struct SqlReportPoints {
  // Run the criteria block (and read the report number from row 0) also for a table without
  // rows, which then fails; otherwise such a table runs no block and the number is -1.
  bool criteria_without_rows = false;
  // Answer the columns and the names row also when the query returns no rows.
  bool tables_without_rows = false;
  core::NullAware null_aware = core::NullAware::kOff;
};

struct ReportAnswer {
  int32_t status = 0;
  std::string error;  // a failure's message, else empty
};

// Status: the number of rows; 0 with empty outputs and nothing run for an empty `bsql`; -100
// after a failure (error line "Error during GetRepBySql : %s", audit "Ошибка отчет SQL ").
// The outputs are cleared first.
ReportAnswer RunSqlReport(ReportHost& host, db::Session& session, const std::string& bsql,
                          const Variant& crit, const SqlReportPoints& points, Variant& list,
                          Variant& listName);

}  // namespace talvex::immediate_reports
