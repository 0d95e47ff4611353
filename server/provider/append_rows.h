#pragma once
// Writing a data set packet's rows back through a data set: the access layer has no editable
// data sets, so the rows are inserted into the data set's table directly.
namespace talvex::db {
class Query;
}
namespace talvex::core {
class TMemTable;
}

namespace talvex::provider {

// Inserts every row of `rows`, in order, into the table that the executed `data_set` reads,
// setting the columns behind the data set's fields whose names match the rows' field names
// (ignoring case); other columns take their defaults. Throws when the data set's fields come
// from no table or from more than one (only a single-table SELECT has a table to write to),
// and what the database throws for a row.
void AppendRows(const db::Query& data_set, const core::TMemTable& rows);

}  // namespace talvex::provider
