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

// Binds the parameter block starting at cell `a` of `request` to `query`; "SUBST" binds as 1.
// Answers the index of the cell after the block.
int32_t BindQueryParams(const TAnyArray& request, db::Query& query, int32_t a);
// As BindQueryParams for a data set's statement: "SUBST" is a substitution variable.
int32_t BindDataSetParams(const TAnyArray& request, db::Query& data_set, int32_t a);
// Declares the output variables of the block starting at cell `a`; answers the next cell.
int32_t DeclareQueryParams(const TAnyArray& request, db::Query& query, int32_t a);
// The values of the output variables of the block at cell `a`, as a packed one-row table.
void ReadQueryParams(const TAnyArray& request, const db::Query& query, int32_t a, Variant& out);

// The access layer type of a column kind; `fallback` for a kind without one.
db::DataType AnyArrayTypeToOracleType(uint8_t kind, db::DataType fallback);

}  // namespace talvex::core
