#pragma once
// The criteria search's text: criteria such as 5d>='01.01.2000^00:00:00' or 7.1s LIKE '%a%'
// (a property id, an optional multi 0 to 2, the type d, s, n or r, an operator, one or more
// quoted strings) become count subqueries over a document's values (references for r) that
// must be positive; the text between and around them is the client's SQL and stays as
// written. No database work.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace talvex::docformz {

// The most bytes a criteria text may hold: each criterion becomes a subquery some twenty times
// its size, and a client's criteria are a few dozen of some ten to sixty bytes each.
inline constexpr std::size_t kMaxCriteriaBytes = std::size_t{64} << 10;

// The predicate over documents_tree dt. Throws std::invalid_argument when a value of type n
// or r is not a number once its quotes are gone, std::runtime_error when the number of
// criteria differs from `crit_count` ("parsed criteries count not equals requested criteries
// count"), the matching gives up on a pathological text, or the text is longer than
// kMaxCriteriaBytes (before it is read).
std::string CriteriaPredicate(const std::string& condition, int32_t crit_count);

}  // namespace talvex::docformz
