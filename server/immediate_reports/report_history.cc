#include "server/immediate_reports/report_history.h"

#include "platform/db/query.h"
#include "server/core/settings/pack_stream.h"
#include "server/immediate_reports/report_statements.h"

namespace talvex::immediate_reports {

std::vector<uint8_t> PackReportBody(std::span<const uint8_t> bytes) {
  Variant packed = core::PackBytes(bytes);
  return std::move(packed.Bytes());
}

bool SaveReportBody(db::Session& session, double id, const std::vector<uint8_t>& packed) {
  db::Query query(&session);
  ReportStatements().Define(query, "SaveBody");
  query.SetVariable("LOB", db::Value::BorrowedBytes(packed));  // the caller keeps them meanwhile
  query.SetVariable("ID", id);
  query.Execute();
  return query.RowsProcessed() > 0;
}

}  // namespace talvex::immediate_reports
