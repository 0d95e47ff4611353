#pragma once
// The formalized documents the search suites read: kind 7001 (200 documents, the last ten under
// document 700001, events on the even ones, a number property 70011 missing on every fifth and
// a multi-valued text property 70012 with id % 3 + 1 values) and kind 7002 (100 documents whose
// descriptions are numbers in no order, one text property 70021). The administrator's role
// may read both kinds. Made once per test program, committed.
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel::testing {

inline constexpr char kKind1Filter[] = "<FILTER DOCKIND_ID=\"7001\"/>";
inline constexpr char kKind2Filter[] = "<FILTER DOCKIND_ID=\"7002\"/>";

inline void MakeSearchFixture() {
  static bool made = false;
  if (made) return;
  made = true;
  for (const char* sql : {
           "insert into documents_tree (document_id, parent, doc_name, doc_descr, dockind_id)"
           " select n, case when n > 700190 then 700001 else 0 end, '/\\', 'Док ' || n, 7001"
           " from generate_series(700001, 700200) n",
           "insert into documents_tree (document_id, parent, doc_name, doc_descr, dockind_id)"
           " select n, 0, '/\\', ((n - 700200) * 37 % 101)::text, 7002"
           " from generate_series(700201, 700300) n",
           "insert into doc_events (doceventkind_id, document_id, event_user, event_date, history)"
           " select 3853, n, 1002, timestamp '2020-01-01' + (n % 50) * interval '1 day', 0"
           " from generate_series(700002, 700200, 2) n",
           "insert into doc_formz_permissions (dockind_id, docprop_id, userrole_id, permission)"
           " values (7001, null, 847, 31), (7002, null, 847, 31)",
           "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name) values"
           " (70011, 7001, 'Сумма'), (70012, 7001, 'Метки'), (70021, 7002, 'Код')",
           "insert into doc_properties (document_id, docprop_id, plural, doc_prop_value)"
           " select n, 70011, 0, (n % 13)::text from generate_series(700001, 700200) n"
           " where n % 5 <> 0",
           "insert into doc_properties (document_id, docprop_id, plural, doc_prop_value)"
           " select n, 70012, p, 'm' || n || '_' || p from generate_series(700001, 700200) n,"
           " generate_series(0, 2) p where p <= n % 3",
           "insert into doc_properties (document_id, docprop_id, plural, doc_prop_value)"
           " select n, 70021, 0, 'c' || n from generate_series(700201, 700300) n",
       }) {
    db::Query q(&KernelServer::Get().Db());
    q.SetSQL(sql);
    q.Execute();
  }
  KernelServer::Get().Db().Commit();
}

// A packed table (compressed) of text columns.
inline Variant TextTable(const std::vector<std::vector<std::string>>& rows, int columns) {
  core::TAnyArray t = core::TAnyArray::CreateTyped(
      std::vector<uint8_t>(static_cast<std::size_t>(columns), core::akString),
      core::NullAware::kOn);
  for (const auto& row : rows) {
    const int32_t r = t.SetCount(t.Count() + 1) - 1;
    for (int c = 0; c < columns; ++c) t.SetValue(r, c, Variant(row[static_cast<std::size_t>(c)]));
  }
  return t.SaveToVariant(true);
}

inline core::TAnyArray Loaded(const Variant& image) {
  return core::TAnyArray::CreateFromVariant(image, true, core::NullAware::kOn);
}

// Column `col` of every row of a packed table, as text.
inline std::vector<std::string> Column(const Variant& image, int32_t col) {
  const core::TAnyArray t = Loaded(image);
  std::vector<std::string> cells;
  for (int32_t r = 0; r < t.Count(); ++r) cells.push_back(VarToStr(t.GetValue(r, col)));
  return cells;
}

// The first field of every row of `sql`, as text, from the test's own session.
inline std::vector<std::string> DirectColumn(const std::string& sql) {
  db::Query q(&KernelServer::Get().Db());
  q.SetSQL(sql);
  q.Execute();
  std::vector<std::string> cells;
  for (; !q.Eof(); q.Next()) cells.push_back(q.Field(0).AsString());
  return cells;
}

}  // namespace talvex::kernel::testing
