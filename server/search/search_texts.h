#pragma once
// The texts a search adds to the client's filter: the id condition and the ORDER BY lists,
// built from the packed tables the client sends. The order expressions are the client's SQL
// by design and go in as given, on the client's own session; ids go in only as integers.
#include <string>

namespace talvex::core {
class TAnyArray;
}

namespace talvex::search {

// " AND dt.document_id in (<ids>)" when `ids` has rows: every row whose column 0, as text, is
// not empty and holds only the digits 0 to 9 and blanks gives its integer value and a comma,
// the last comma dropped; "" without rows. A row of blanks alone, or digits apart, fails the
// conversion (throws). Rows that hold no number give " AND dt.document_id in ()".
std::string IdCondition(const core::TAnyArray& ids);

// The document search's order list: per row "<expression> <direction>", where an expression
// other than "document_id", "de.event_date", "v.code" or one holding "P_" is sorted as
// "UPSET(<expression>)"; rows joined by commas. "" without rows.
std::string SearchOrderText(const core::TAnyArray& orderby);
// The same with every expression as given.
std::string PlainOrderText(const core::TAnyArray& orderby);

}  // namespace talvex::search
