#pragma once
// Private to the access layer: how the database's values become the layer's values. A
// database type maps to a DataType (README.md, "Field types"); a field's text in the database's
// text format becomes a Value of that DataType; a value is converted to a variable's type.
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/data_type.h"
#include "platform/db/value.h"

namespace talvex::db::internal {

// The DataType of a built-in type (numeric's typmod tells integers), or nothing for others.
std::optional<DataType> BuiltinFieldType(unsigned oid, int typmod);
// The DataType of another type by its pg_type.typcategory.
DataType CategoryFieldType(char category);

// A value in the database's text format (bytea as "\x..." hex). DbError for a date out of range.
Value ParseFieldText(std::string_view text, DataType type);
// The database's text format of a (non-NULL) value of a type: what ParseFieldText reads.
std::string FieldText(const Value& value, DataType type);

// The value in the canonical kind of a variable type; DbError when that makes no sense.
Value ConvertToType(const Value& value, DataType type);

}  // namespace talvex::db::internal
