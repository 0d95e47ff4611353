/*
 * Inserts a packet's rows into the one table behind an executed query. UpdatingTable finds that
 * table's object id from the fields' sources, and ReadNames reads its quoted name and column names
 * from the catalog. AppendRows then matches the rows' fields to columns by name and runs one
 * parameterized INSERT per row. Table and column names come from quote_ident, and row values are
 * bound as :P0, :P1 and so on rather than written into the SQL.
 */
#include "server/provider/append_rows.h"

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/mem_table.h"

namespace talvex::provider {
namespace {

// The catalog's names of the table T (an object id, bound as text: it may pass 2^31).
const db::StatementSet kTableNames("provider table names", {
    {"TableName",
     "select quote_ident(n.nspname) || '.' || quote_ident(c.relname) as name "
     "from pg_class c join pg_namespace n on n.oid = c.relnamespace where c.oid = :T",
     {{"T", db::otString}}},
    {"ColumnNames",
     "select attnum, quote_ident(attname) from pg_attribute "
     "where attrelid = :T and attnum > 0 and not attisdropped",
     {{"T", db::otString}}},
});

// The one table the data set's fields come from (fields that are expressions come from none).
uint32_t UpdatingTable(const db::Query& data_set) {
  uint32_t table = 0;
  for (int i = 0; i < data_set.FieldCount(); ++i) {
    const uint32_t source = data_set.FieldSourceOf(i).table;
    // Expression fields (source 0) and further fields of the table already found are passed over;
    // a second, different table throws.
    if (source == 0 || source == table) continue;
    if (table != 0) {
      throw std::runtime_error("Набор данных читает несколько таблиц: неясно, куда добавить строки");
    }
    table = source;
  }
  if (table == 0) throw std::runtime_error("Набор данных не читает ни одной таблицы: строки некуда добавить");
  return table;
}

// The table's name and its columns' names by number, quoted where the database needs it.
struct TableNames {
  std::string table;
  std::map<int, std::string> columns;
};

TableNames ReadNames(db::Session* session, uint32_t table) {
  TableNames names;
  db::Query query(session);
  kTableNames.Define(query, "TableName");
  query.SetVariable("T", std::to_string(table));
  query.Execute();
  if (query.Eof()) throw std::runtime_error("Таблица набора данных не найдена");
  names.table = query.Field(0).AsString();
  kTableNames.Define(query, "ColumnNames");
  query.SetVariable("T", std::to_string(table));
  query.Execute();
  for (; !query.Eof(); query.Next()) {
    // The map is keyed by attnum, the same number that FieldSourceOf gives as a field's column, so
    // AppendRows looks columns up by it directly.
    names.columns[static_cast<int>(query.Field(0).AsInteger())] = query.Field(1).AsString();
  }
  return names;
}

}  // namespace

void AppendRows(const db::Query& data_set, const core::TMemTable& rows) {
  const uint32_t table = UpdatingTable(data_set);
  const TableNames names = ReadNames(data_set.GetSession(), table);

  // Which of the rows' fields go into which column.
  std::vector<size_t> fields;
  std::string columns, values;
  std::set<int> used;
  for (size_t f = 0; f < rows.fields.size(); ++f) {
    const int index = data_set.FieldIndex(rows.fields[f].name);
    if (index < 0) continue;
    const db::FieldSource source = data_set.FieldSourceOf(index);
    const auto column = names.columns.find(source.column);
    if (source.table != table || column == names.columns.end()) continue;
    if (!used.insert(source.column).second) continue;  // a column is written once
    if (!fields.empty()) {
      columns += ", ";
      values += ", ";
    }
    columns += column->second;
    // Placeholders are numbered by position among the chosen fields: with row fields 0 and 2
    // chosen, they get :P0 and :P1, and `fields` maps P1 back to field 2.
    values += ":P" + std::to_string(fields.size());
    fields.push_back(f);
  }

  db::Query insert(data_set.GetSession());
  // When no field matches, every column takes its default, and each row of `rows` still inserts
  // one row.
  insert.SetSQL(fields.empty()
                    ? "insert into " + names.table + " default values"
                    : "insert into " + names.table + " (" + columns + ") values (" + values + ")");
  for (size_t p = 0; p < fields.size(); ++p) {
    // Each variable is declared once with its row field's type and reused for every row's
    // execution.
    insert.DeclareVariable("P" + std::to_string(p), rows.fields[fields[p]].type);
  }
  for (const std::vector<db::Value>& row : rows.rows) {
    for (size_t p = 0; p < fields.size(); ++p) {
      insert.SetVariable("P" + std::to_string(p), row[fields[p]]);
    }
    insert.Execute();
  }
}

}  // namespace talvex::provider
