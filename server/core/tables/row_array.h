#pragma once
// Row arrays: the list shape of a few operations that send rows as variants rather than as a
// packed table (a Variant array of rows, each a Variant array of one row's values), and of a
// few that take their input so. Out: a query's rows as the database delivers them. In: a
// client row's values as bind values.
#include <cstdint>

#include "platform/db/value.h"
#include "platform/variant/variant.h"

namespace talvex::db {
class Query;
}

namespace talvex::core {

// Closes the query if open, executes it and writes its rows into `out`: an array (0 to n-1) of
// arrays (0 to k-1), each value as the field gives it (an integer as a 32-bit integer, or a
// double past 32 bits; a float as a double; a date as a date; a boolean; a text as a wide
// text) and a NULL as an unassigned (Empty) element. Answers the number of rows. A failure
// throws (the database's error, a field of bytes) and leaves `out` as it was.
int32_t QueryToRowArray(db::Query& query, Variant& out);

// The value at `index` of a row, indexed from the array's low bound; VariantError when `row`
// is no array or has no such element.
const Variant& RowElement(const Variant& row, int32_t index);

// A value a client sent, as a bind value: Empty and Null bind NULL; numbers, dates, booleans
// and texts bind as themselves. VariantError for an array.
db::Value BindValue(const Variant& value);

}  // namespace talvex::core
