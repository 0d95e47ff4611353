/*
 * Copies an executed query into a TMemTable: first the field list, then each row from the cursor's
 * current position to its end, one value per field.
 */
#include "server/core/tables/mem_table.h"

#include "platform/db/query.h"

namespace talvex::core {

TMemTable MemTableFromQuery(db::Query& executed) {
  TMemTable table;
  const int count = executed.FieldCount();
  for (int i = 0; i < count; ++i) table.fields.push_back({executed.FieldName(i), executed.FieldType(i)});
  for (; !executed.Eof(); executed.Next()) {
    std::vector<db::Value>& row = table.rows.emplace_back();
    row.reserve(static_cast<size_t>(count));
    // A NULL field is stored as a default db::Value, never read through Field.
    for (int i = 0; i < count; ++i) row.push_back(executed.FieldIsNull(i) ? db::Value() : executed.Field(i));
  }
  return table;
}

}  // namespace talvex::core
