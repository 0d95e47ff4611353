#pragma once
// A query's result as a variant table: the shape of most list operations (run a statement,
// answer its rows in a packed table whose column kinds follow the field types).
#include <cstdint>
#include <vector>

#include "platform/db/data_type.h"
#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::db {
class Query;
class Value;
}

namespace talvex::core {

// The column kind of a field type: integer and LONG give akInteger, float and number akFloat,
// string, char and CLOB akString, date akDateTime; any other type gives `fallback`.
uint8_t OracleTypeToAnyArrayType(db::DataType type, uint8_t fallback);

// A field's value as a cell of `kind` takes it: a number past 32 bits fails an integer cell
// (EAnyArrayValueError) rather than wrap; kinds other than integer, float and date get text.
Variant CellValue(const db::Value& value, uint8_t kind);

// One kind per field of an executed query. A field whose type has no kind (BLOB, boolean,
// object, cursor) fails with EAnyArrayTypeError naming the field.
std::vector<uint8_t> QueryFieldKinds(const db::Query& query);

// Closes the query if open, executes it and writes all its rows into `out` as a compressed
// table (NullAware on) of QueryFieldKinds; NULL fields become 0, the empty text or the date 0.
// Answers the number of rows. A failure throws (the database's error, EAnyArrayTypeError...)
// and leaves `out` as it was.
int32_t QueryToAnyArray(db::Query& query, Variant& out);
// The same with the column kinds given (one per field), for lists whose kinds the field types
// do not tell (akByte columns): a value outside its kind's range fails with
// EAnyArrayValueError, a field count other than the kinds' with EAnyArrayTypesError.
int32_t QueryToAnyArray(db::Query& query, const std::vector<uint8_t>& kinds, Variant& out);
// The same rows as a table, for lists that are saved otherwise (uncompressed) or get more
// columns (nested tables) before they are saved.
TAnyArray QueryToTable(db::Query& query, const std::vector<uint8_t>& kinds);
// The same, with every failure swallowed, unlogged: the answer is then `error_value`.
int32_t QueryToAnyArray(db::Query& query, Variant& out, int32_t error_value);

// A report's tables of an executed query, whatever its fields: `list` with one column per
// field (kinds by OracleTypeToAnyArrayType; a 64-bit integer field as akFloat, so that a sum
// or count past 32 bits still fits; boolean as akByte; any other type as akString), one row
// per row, values read by field name (of two fields of one name, the first's values and
// kind); `names` with one akString column per field and one row of the field names. Both
// compressed, with `null_aware` as the caller says; NULL fields become 0, the empty text or
// the date 0. Answers the number of rows; a failure throws and leaves the outputs as they were.
int32_t QueryToReportTables(db::Query& query, NullAware null_aware, Variant& list,
                            Variant& names);

}  // namespace talvex::core
