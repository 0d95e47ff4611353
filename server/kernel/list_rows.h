#pragma once
// Lists whose columns are not the query's own (computed texts, fixed kinds whatever the
// statement gives): the query runs and each row is made by the caller from its fields by name.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::db {
class Query;
}

namespace talvex::kernel {

// Runs `q` (closing it first and after) and calls `row` for each result row to add a row to a
// table of `kinds`, saved compressed into `out`. Answers the number of rows. Throws what the
// database or `row` throws, leaving `out` as it was.
int32_t RowsToList(db::Query& q, const std::vector<uint8_t>& kinds,
                   const std::function<void(core::TAnyArray&)>& row, Variant& out);

// A field of the current row by name: NULL gives 0, the empty text or the date 0.
int32_t IntField(const db::Query& q, const char* name);
std::string TextField(const db::Query& q, const char* name);
Variant DateField(const db::Query& q, const char* name);
double DateSerial(const db::Query& q, const char* name);

}  // namespace talvex::kernel
