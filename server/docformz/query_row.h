#pragma once
// One row of a packed table from the current row of a query, for the lists whose rows carry a
// nested table the query cannot give.
#include <cstdint>

namespace talvex::db {
class Query;
}
namespace talvex::core {
class TAnyArray;
}

namespace talvex::docformz {

// Appends a row to `table` from the current row of `q`: field i into column i, each as the
// column's kind takes it, except that the fields from column `skip` on go one column further
// (`skip`, a nested column, is the caller's to fill; -1 for none). A NULL field leaves the new
// row's 0 or empty text. Returns the row's index. Throws what the cells throw.
int32_t AppendQueryRow(core::TAnyArray& table, const db::Query& q, int32_t skip = -1);

}  // namespace talvex::docformz
