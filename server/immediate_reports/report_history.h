#pragma once
// The report history (doc_reports): a row is made by PKG_MDB_REPORT.INS_REPORT with the
// report's criteria and date; its body is written afterwards, zlib-packed, bound in the UPDATE.
#include <span>
#include <string_view>
#include <vector>

#include <cstdint>

namespace talvex::db {
class Session;
}

namespace talvex::immediate_reports {

// A body as the history keeps it: the bytes zlib-packed (PackStream).
std::vector<uint8_t> PackReportBody(std::span<const uint8_t> bytes);
inline std::vector<uint8_t> PackReportBody(std::string_view bytes) {
  return PackReportBody({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Writes `packed` as the body of history row `id` on `session` (not committed); false when
// there is no such row. Throws what the database throws.
bool SaveReportBody(db::Session& session, double id, const std::vector<uint8_t>& packed);

}  // namespace talvex::immediate_reports
