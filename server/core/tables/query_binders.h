#pragma once
// Binders between a request table and a statement: the generic SQL provider's request carries
// parameter blocks (a count cell, then per parameter a name cell, a kind or value cell, ...)
// that declare and bind a db::Query's variables, and its answer reads output variables back.
#include <cstdint>

#include "platform/db/data_type.h"
#include "platform/variant/variant.h"

namespace talvex::db {
class Query;
}

namespace talvex::core {

class TAnyArray;

// A block at cell a of row 0: L, then L div 2 pairs of a name and a value cell whose kind types
// the variable (akNull: no value). Failures of the table, the conversions and the access layer
// propagate; a nested value cell fails with EAnyArrayTypeError naming the parameter.

// Declares and sets the block's variables on `query` (earlier ones stay); "SUBST" is bound as
// the integer 1. Answers the block's last cell a + L - 1, or -1 (nothing bound) when a is -1
// or a + 1 is past the last cell.
int32_t BindQueryParams(const TAnyArray& request, db::Query& query, int32_t a);
// Replaces the variables of `data_set` with the block's; "SUBST" is a substitution variable
// whose text goes into the statement. Answers a + L, or -1 when a is past the last cell.
int32_t BindDataSetParams(const TAnyArray& request, db::Query& data_set, int32_t a);
// Declares without value the n names in cells a + 1 .. a + n (n in cell a), typed by their
// cells' kinds. Answers a + n - 1, or -1 as BindQueryParams.
int32_t DeclareQueryParams(const TAnyArray& request, db::Query& query, int32_t a);
// The values of the block's variables after execution as a compressed one-row table
// (NullAware): a 32-bit integer as akInteger, anything else as akString in the variant layer's
// text form ('.' as the decimal separator; NULL the empty text). Leaves `out` alone when a is
// -1 or a + 1 is past the last cell; a block without names fails.
void ReadQueryParams(const TAnyArray& request, const db::Query& query, int32_t a, Variant& out);

// The access layer type of a column kind (akByte: otCString, akNull: otString); `fallback` for
// a kind without one.
db::DataType AnyArrayTypeToOracleType(uint8_t kind, db::DataType fallback);

}  // namespace talvex::core
