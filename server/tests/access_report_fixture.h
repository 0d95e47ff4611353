#pragma once
// Access reports in a talvex-server child's database: REPORTS documents whose template (their
// RMDB field) is a stored file, and their report queries (REPQUERY documents with NAME and
// SQL_TEXT, referenced through DOCQUERY-REF-REPQUERY), from which Access jobs fill the tables.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace talvex::testing {

// One report query: the table it fills and its SQL.
struct ReportQuery {
  std::string table;
  std::string sql;
};

// The kinds and properties, through `run` (each statement committed); once per database.
void InstallAccessReportKinds(const std::function<std::string(const std::string&)>& run);
// Report document `report` with template `template_file` (stored as `packed`, zlib-packed)
// and its report queries, numbered from report + 1.
void InstallAccessReport(const std::function<std::string(const std::string&)>& run, int32_t report,
                         int32_t template_file, const std::vector<uint8_t>& packed,
                         const std::vector<ReportQuery>& queries);

// The packed bytes of report-template.mdb (tables Report and Итоги), as stored files are kept.
std::vector<uint8_t> PackedReportTemplate();
// A packed stream of `bytes` zero bytes, made chunk by chunk: a template that inflates far
// beyond its stored size.
std::vector<uint8_t> PackedZeros(uint64_t bytes);

}  // namespace talvex::testing
