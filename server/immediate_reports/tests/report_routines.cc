#include "server/immediate_reports/tests/report_routines.h"

namespace talvex::immediate_reports::testing {

Variant Criteria(const std::vector<std::vector<core::AnyArrayArg>>& rows, uint8_t number_kind) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akString, number_kind, number_kind, core::akString,
       core::akString, core::akString},
      core::NullAware::kOff);
  for (const auto& row : rows) table.AddRow(row);
  return table.SaveToVariant(true);
}

std::vector<std::string> ReportRoutines() {
  return {
      "create table if not exists rep_test_writes (n numeric)",
      "create or replace function rep_test_crit(p_name text) returns t_docf_criteria"
      " language sql stable as $$ select c from unnest(types_criteries.get_criteries()) c"
      " where c.cr_name = p_name $$",
      "create or replace procedure rep_test_html(doc_id$ numeric, inout html$ text,"
      " out emsg$ text, out \"return\" numeric) language plpgsql as $$"
      " begin"
      "  if (rep_test_crit('FAIL')).cr_name is not null then"
      "    raise exception '%', (rep_test_crit('FAIL')).\"cr_value#0\"; end if;"
      "  if (rep_test_crit('WRITE')).cr_name is not null then"
      "    insert into rep_test_writes values (doc_id$); end if;"
      "  html$ := '<p>' || doc_id$ || ' ' || coalesce((select string_agg(c.cr_name || '='"
      "    || coalesce(c.\"cr_value#0\", '') || '/' || coalesce(c.\"cr_number#0\"::text, ''),"
      "    ';') from unnest(types_criteries.get_criteries()) c), '') || ' Ё€ẞ</p>';"
      "  if (rep_test_crit('NULLHTML')).cr_name is not null then html$ := null; end if;"
      "  emsg$ := 'готово';"
      "  \"return\" := coalesce((rep_test_crit('RESULT')).\"cr_number#0\", 0);"
      " end $$",
      "create or replace procedure rep_test_proc(out emsg$ text, out \"return\" numeric)"
      " language plpgsql as $$"
      " begin"
      "  if (rep_test_crit('FAIL')).cr_name is not null then"
      "    raise exception '%', (rep_test_crit('FAIL')).\"cr_value#0\"; end if;"
      "  call types_criteries.add_refresh_doc(100, 1);"
      "  call types_criteries.add_refresh_doc(101, 2);"
      "  emsg$ := 'A=' || coalesce((rep_test_crit('A')).\"cr_value#0\", '');"
      "  \"return\" := coalesce((rep_test_crit('R')).\"cr_number#0\", 0);"
      " end $$",
  };
}

}  // namespace talvex::immediate_reports::testing
