#include "server/immediate_reports/tests/report_routines.h"

#include <fstream>

#include "server/core/settings/pack_stream.h"

namespace talvex::immediate_reports::testing {

Variant Criteria(const std::vector<std::vector<core::AnyArrayArg>>& rows, uint8_t number_kind) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akString, number_kind, number_kind, core::akString,
       core::akString, core::akString},
      core::NullAware::kOff);
  for (const auto& row : rows) table.AddRow(row);
  return table.SaveToVariant(true);
}

Variant AccessQueryList(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akString, core::akString, core::akString, core::akString},
      core::NullAware::kOff);
  for (const auto& row : rows) table.AddRow(row);
  return table.SaveToVariant(true);
}

void InstallAccessReportFixture(const std::function<void(const std::string&)>& run) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::ifstream in(std::string(TALVEX_ACCESS_FIXTURES) + "/report-template.mdb", std::ios::binary);
  const Variant packed = core::PackStream(in);
  std::string hex;
  for (uint8_t b : packed.Bytes()) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  const std::string report = std::to_string(kAccessReportDocument), file = std::to_string(kAccessTemplateFile);
  for (const std::string& sql : std::vector<std::string>{
      "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
      " (904, 24701, 24701, 0, 'Отчеты Access', 'REPORTS')",
      "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr) values (24711, 24701, 'RMDB')",
      "insert into documents_tree (document_id, dockind_id) values (" + report + ", 24701)",
      "insert into doc_properties (document_id, docprop_id, repeat, multi, plural, doc_prop_value)"
      " values (" + report + ", 24711, 0, 0, 0, '" + file + "')",
      "insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_content) values (" +
          file + ", 0, 'report.mdb', 'Шаблон Access', '\\x" + hex + "')",
  }) {
    run(sql);
  }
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
