#pragma once
// Private to the access layer: the shape of an Oracle object or collection type as the database
// holds it. An object type is a composite type; a collection type is an array, or a domain over
// one (so that it has a name of its own, as "T_NUMBER_LIST"); attributes and elements may be
// objects and collections again. Descriptions are read from the catalog once per connection.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/data_type.h"

namespace talvex::db {
class Session;
}

namespace talvex::db::internal {

struct ObjectType {
  enum class Kind { kScalar, kObject, kCollection };
  struct Attribute {
    std::string name;  // as the database spells it ("doc_prop_value#multi_0")
    std::shared_ptr<const ObjectType> type;
  };

  Kind kind = Kind::kScalar;
  std::string name;                  // SQL text naming the type (format_type): "t_number_list"
  DataType scalar = otString;        // kScalar: how values of the type read
  std::vector<Attribute> attributes;  // kObject
  std::shared_ptr<const ObjectType> element;  // kCollection

  // Index of an attribute, ignoring the case of ASCII letters, or -1.
  int AttributeIndex(std::string_view name) const;
};

// A session's descriptions, by the name asked for and by type oid. REQUIRES: the session's lock.
struct TypeCache {
  std::unordered_map<std::string, std::shared_ptr<const ObjectType>> by_name;
  std::unordered_map<unsigned, std::shared_ptr<const ObjectType>> by_oid;
  void Clear() {
    by_name.clear();
    by_oid.clear();
  }
};

// The object or collection type `name` (an SQL name, optionally schema-qualified, quoted as in
// Oracle: "T_STRING_LIST" is t_string_list). OracleError ORA-04043 when there is no such type,
// DbError when the name is malformed or names a type that is neither object nor collection.
// Takes the session's lock.
std::shared_ptr<const ObjectType> DescribeType(Session& session, std::string_view name);

}  // namespace talvex::db::internal
