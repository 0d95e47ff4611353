/*
 * Turns a type name written as in SQL into a shared description of an object or collection type,
 * and keeps each description for the session. DescribeType canonicalizes the name, takes the
 * session's lock and looks in the by-name cache. On a miss, a Describer resolves the name to an
 * oid with to_regtype and walks the catalog from there: a domain copies its base type under its
 * own name, an array describes its element, a composite describes each attribute, and anything
 * else becomes a scalar. Descriptions read from the catalog are stored in the by-oid cache, so a
 * type met through several attributes is queried once. The Describer runs its queries with
 * RunLocked and so is used only under that lock.
 */
#include "platform/db/object_type.h"

#include <cstdlib>

#include "platform/db/errors.h"
#include "platform/db/field_value.h"
#include "platform/db/session_access.h"
#include "platform/db/sql_lexer.h"

namespace talvex::db::internal {
namespace {

// Each attribute gives one row, in attribute order; the left join still gives one row, with NULL
// attribute columns, for a type with no attributes, so row 0 always carries the type's own
// columns.
constexpr char kDescribe[] =
    "select t.typtype, t.typcategory, t.typelem, t.typbasetype, pg_catalog.format_type(t.oid, null), "
    "a.attname, a.atttypid, a.atttypmod "
    "from pg_catalog.pg_type t left join pg_catalog.pg_attribute a "
    "on a.attrelid = t.typrelid and a.attnum > 0 and not a.attisdropped "
    "where t.oid = $1 order by a.attnum";

// "T_STRING_LIST", compat.t_x, "Mixed" -> the name in the form to_regtype reads.
std::string CanonicalName(std::string_view name) {
  std::string canonical;
  // The tokens must alternate name, '.', name, and expect_name flips after each accepted one:
  // compat.t_x gives name, dot, name and ends with expect_name false, while "a." ends with it true
  // and is rejected.
  bool expect_name = true;
  for (const Token& t : Lex(name)) {
    if (t.kind == Token::kSpace) continue;
    if (expect_name && (t.kind == Token::kWord || t.kind == Token::kQuoted)) {
      canonical += QuoteIdentifier(IdentifierName(t));
    } else if (!expect_name && t.Is('.')) {
      canonical += '.';
    } else {
      // Any other token, such as a second dot or an operator, empties the result so that the check
      // below throws.
      expect_name = false;
      canonical.clear();
      break;
    }
    expect_name = !expect_name;
  }
  if (canonical.empty() || expect_name) throw DbError("Invalid type name: '" + std::string(name) + "'");
  return canonical;
}

class Describer {
 public:
  explicit Describer(Session& session) : session_(session), cache_(SessionAccess::TypesLocked(session)) {}

  // to_regtype yields NULL for a name it cannot find instead of raising an error, so 0 here means
  // no such type.
  unsigned Resolve(const std::string& canonical) {
    const std::string sql = "select pg_catalog.to_regtype($1)::oid";
    Params params;
    params.Add(Value(canonical), otString);
    Outcome outcome = std::move(SessionAccess::RunLocked(session_, StatementKind::kQuery, {{&sql, &params}}).front());
    const RowSet* r = outcome.rows.get();
    if (r == nullptr || r->size() != 1 || r->IsNull(0, 0)) return 0;
    return static_cast<unsigned>(std::strtoul(r->Text(0, 0).data(), nullptr, 10));
  }

  std::shared_ptr<const ObjectType> Describe(unsigned oid) {
    std::shared_ptr<const ObjectType>& cached = cache_.by_oid[oid];
    // A hit also stops the recursion when a type is reached again through a second attribute or
    // element.
    if (cached != nullptr) return cached;
    const std::string sql = kDescribe;
    Params params;
    params.Add(Value(static_cast<long long>(oid)), otInteger);
    Outcome outcome = std::move(SessionAccess::RunLocked(session_, StatementKind::kQuery, {{&sql, &params}}).front());
    const RowSet* r = outcome.rows.get();
    // The left join yields a row for every existing oid, so no rows means the type was dropped
    // after it was resolved.
    if (r == nullptr || r->size() == 0) throw DbError("Type " + std::to_string(oid) + " has vanished");
    auto type = std::make_shared<ObjectType>();
    const char typtype = r->Text(0, 0).data()[0];
    const char category = r->Text(0, 1).data()[0];
    const unsigned element = Oid(r, 0, 2);
    const unsigned base = Oid(r, 0, 3);
    type->name = r->Text(0, 4).data();
    if (typtype == 'd') {
      *type = *Describe(base);
      type->name = r->Text(0, 4).data();  // a domain is named by its own name
    } else if (category == 'A' && element != 0) {
      type->kind = ObjectType::Kind::kCollection;
      type->element = Describe(element);
    } else if (typtype == 'c') {
      type->kind = ObjectType::Kind::kObject;
      // One row per attribute; each is described with its own modifier from the last column.
      for (int row = 0; row < r->size(); ++row) {
        type->attributes.push_back({r->Text(row, 5).data(), Attribute(Oid(r, row, 6), std::atoi(r->Text(row, 7).data()))});
      }
    } else {
      // The oid's built-in reading, without a modifier, comes first; otherwise the type category
      // chooses the scalar type.
      type->scalar = BuiltinFieldType(oid, -1).value_or(CategoryFieldType(category));
    }
    // The reference may have moved while describing the parts; look the slot up again.
    return cache_.by_oid[oid] = std::move(type);
  }

 private:
  static unsigned Oid(const RowSet* r, int row, int column) {
    return static_cast<unsigned>(std::strtoul(r->Text(row, column).data(), nullptr, 10));
  }

  // Scalar attributes read by their own modifier (numeric(9,0) is an integer).
  std::shared_ptr<const ObjectType> Attribute(unsigned oid, int typmod) {
    // Built-in scalars are built fresh and not put in by_oid, because the same oid reads
    // differently under another modifier: numeric(9,0) is an integer, while plain numeric is not.
    if (auto builtin = BuiltinFieldType(oid, typmod)) {
      auto scalar = std::make_shared<ObjectType>();
      scalar->scalar = *builtin;
      return scalar;
    }
    return Describe(oid);
  }

  Session& session_;
  TypeCache& cache_;
};

}  // namespace

// Linear search; when two attributes differ only in case, the first one wins.
int ObjectType::AttributeIndex(std::string_view wanted) const {
  const std::string upper = UpperAscii(wanted);
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (UpperAscii(attributes[i].name) == upper) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<const ObjectType> DescribeType(Session& session, std::string_view name) {
  const std::string canonical = CanonicalName(name);
  // The lock is taken before the cache is read and is held through every catalog query below.
  auto lock = SessionAccess::Lock(session);
  TypeCache& cache = SessionAccess::TypesLocked(session);
  if (auto it = cache.by_name.find(canonical); it != cache.by_name.end()) return it->second;
  Describer describer(session);
  const unsigned oid = describer.Resolve(canonical);
  if (oid == 0) throw OracleError(4043, "ORA-04043: object " + std::string(name) + " does not exist");
  std::shared_ptr<const ObjectType> type = describer.Describe(oid);
  // A scalar's description stays in by_oid but never reaches by_name, so asking for the same name
  // again resolves it again and throws again.
  if (type->kind == ObjectType::Kind::kScalar) {
    throw DbError(std::string(name) + " is neither an object type nor a collection type");
  }
  return cache.by_name[canonical] = type;
}

}  // namespace talvex::db::internal
