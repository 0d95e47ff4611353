#pragma once
// Private to the access layer: object and collection instances in the database's text format,
// the form in which they travel as parameters and results: "(1,\"a b\",)" for a composite,
// "{\"(1,x)\",NULL}" for an array, nested values quoted inside their parent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/object_value.h"

namespace talvex::db::internal {

struct ObjectLiteral {
  // The text of an instance; nothing for a NULL one. DbError for an instance without a type.
  static std::optional<std::string> Write(const ObjectValue& value);
  // Fills `value`, which keeps its type, from the text of an instance of that type.
  // DbError for text that does not fit the type.
  static void Read(std::string_view text, ObjectValue* value);
  // The elements of a one-dimensional array's text, NULL ones as nothing.
  static std::vector<std::optional<std::string>> Items(std::string_view text);
};

}  // namespace talvex::db::internal
