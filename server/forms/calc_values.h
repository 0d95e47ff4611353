#pragma once
// The deletion of a document's values of one repeat (calculated values carry -1), as the
// kernel and the document forms object both run it.
#include <cstdint>

#include "platform/db/query.h"

namespace talvex::forms {

// Runs `statement` (ValueStatements::qDocFDeleteCalcValues, pointed at the session to work on)
// for the document and repeat and commits that session. On a failure the session is rolled
// back and the failure thrown again, for the caller's own line.
void DeleteCalcValues(db::Query& statement, int32_t document_id, int32_t repeat);

}  // namespace talvex::forms
