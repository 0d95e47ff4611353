#pragma once
// Private to the access layer: the stored routines that a PL/SQL block calls, as the catalog
// describes them. A block's call statement needs to know what it calls: a function is called
// with PERFORM or in an expression, a procedure with CALL (its OUT and IN OUT arguments are
// assigned back), and a procedure stands for an Oracle function with OUT parameters when it
// has an OUT parameter named "return".
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace talvex::db {
class Session;
}

namespace talvex::db::internal {

// The database's names (folded); an empty schema means the search path.
struct RoutineName {
  std::string schema;
  std::string name;
  friend auto operator<=>(const RoutineName&, const RoutineName&) = default;
};

struct Routine {
  struct Parameter {
    std::string name;  // empty when unnamed
    char mode;         // pg_proc.proargmodes: 'i' in, 'o' out, 'b' in out, 'v' variadic, 't' table
    std::string type;  // SQL text naming the type; empty for pseudo-types (anyelement)
    bool Input() const { return mode == 'i' || mode == 'b' || mode == 'v'; }
    bool Output() const { return mode == 'o' || mode == 'b' || mode == 't'; }
  };
  bool procedure = false;
  std::vector<Parameter> parameters;  // in declaration order
  int defaults = 0;                   // the last this many input parameters have defaults
};

// Overloads of each name that exists, those of the schema first on the search path first.
using RoutineCatalog = std::map<RoutineName, std::vector<Routine>>;

// One round trip. REQUIRES: the session's lock.
RoutineCatalog LookUpRoutinesLocked(Session& session, const std::vector<RoutineName>& names);

}  // namespace talvex::db::internal
