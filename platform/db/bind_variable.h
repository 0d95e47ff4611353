#pragma once
// Private to the access layer: a query's variable as statements and PL/SQL blocks bind it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/data_type.h"
#include "platform/db/value.h"

namespace talvex::db {
class ObjectValue;
class Query;
}  // namespace talvex::db

namespace talvex::db::internal {

struct BindVariable {
  std::string name;  // upper-case
  DataType type;
  Value value;                     // plain types; otCursor: the cursor's name after a block
  ObjectValue* object = nullptr;   // otObject: the caller's instance
  Query* cursor = nullptr;         // otCursor: the query that receives the cursor's rows
};

// The value to send: plain values as they are, an object as its text. DbError for an object
// or cursor variable without its instance.
Value ParameterValue(const BindVariable& variable);

// Stores a value in the database's text format (nothing for NULL), read as `field_type`, into
// the variable, converted to its type. An object variable's instance is filled in place.
void StoreText(std::optional<std::string_view> text, DataType field_type, BindVariable* variable);

}  // namespace talvex::db::internal
