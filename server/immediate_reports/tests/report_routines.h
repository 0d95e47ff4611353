#pragma once
// Test fixtures of the immediate reports: criteria tables as clients send them, and report
// routines of the kind clients name, installed in a test database.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::immediate_reports::testing {

// A criteria table as clients send it, compressed: number, name, two number cells (of
// `number_kind`), three texts per row.
Variant Criteria(const std::vector<std::vector<core::AnyArrayArg>>& rows,
                 uint8_t number_kind = core::akString);

// The statements that install the routines, committed by the caller:
// - rep_test_html (an HTML routine): the HTML "<p>N criteria Ё€ẞ</p>" (N the report number,
//   criteria as name=value/number joined by ';'), emsg "готово", result the number of
//   criterion RESULT (0 without); criterion FAIL raises its value, WRITE inserts into
//   rep_test_writes, NULLHTML leaves the LOB NULL.
// - rep_test_proc (a report procedure): refresh list (100, 1), (101, 2), emsg "A=" + the value
//   of criterion A, result the number of criterion R (0 without); FAIL as above.
// - rep_test_writes, the table the routines write.
std::vector<std::string> ReportRoutines();

// An Access report's query list as clients send it, compressed: number, table name, an unused
// column, query, xml flag per row.
Variant AccessQueryList(const std::vector<std::vector<core::AnyArrayArg>>& rows);

// The ids of the Access report fixture: a REPORTS document whose RMDB field names a stored
// file holding the Access template report-template.mdb (tables Report and Итоги).
inline constexpr int32_t kAccessReportDocument = 24721;
inline constexpr int32_t kAccessTemplateFile = 24731;
// Stores it through `run` (each statement committed), once per process.
void InstallAccessReportFixture(const std::function<void(const std::string&)>& run);

}  // namespace talvex::immediate_reports::testing
