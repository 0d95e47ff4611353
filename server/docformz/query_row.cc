#include "server/docformz/query_row.h"

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"

namespace talvex::docformz {

int32_t AppendQueryRow(core::TAnyArray& table, const db::Query& q, int32_t skip) {
  const int32_t row = table.SetCount(table.Count() + 1) - 1;
  for (int field = 0; field < q.FieldCount(); ++field) {
    const int32_t col = skip >= 0 && field >= skip ? field + 1 : field;
    if (!q.FieldIsNull(field)) {
      table.SetValue(row, col, core::CellValue(q.Field(field), table.Types(col)));
    }
  }
  return row;
}

}  // namespace talvex::docformz
