/*
 * Builds the starting state shared by the process-model suites. SetUp reloads the seed rows and
 * marks where the server log stands, then lets ResourcesTest log in and register the client, so
 * each test starts on the same rows. Reset sends its statements in order through Prepare, which
 * commits them. Packed and Ids build the packed tables that the client sends as lists. Committed
 * reads back what the database holds as one comma-joined string.
 */
#include "server/directory/tests/process_model_fixture.h"

namespace talvex::directory::testing {

void ProcessModelTest::SetUp() {
  // Reset runs before the log mark and before the client exists, so each test's client starts from
  // freshly loaded rows.
  Reset();
  // The mark is taken before the base SetUp, so the login and registration lines are part of
  // NewLogLines.
  log_start_ = server_.LogSize();
  ResourcesTest::SetUp();
}

void ProcessModelTest::Reset() {
  // Order matters. The truncate with cascade also empties the tables that refer to zones,
  // allparameters and parameter_kind, and the range deletes clear ids that the seed reuses. Every
  // insert comes after the rows it refers to: zones before processes, processes before
  // process_trace, allparameters before processes_parameters, and resources before
  // group_resources. Unit 410 is inserted only when it is absent, so repeating Reset leaves that
  // row as it was.
  Prepare({
      // Without the delete triggers: rows the database keeps go too.
      "drop table if exists zone_reports",
      "truncate zones, allparameters, parameter_kind cascade",
      "delete from resources where rs_id between 430 and 439",
      "delete from vocabs where value_id between 44100 and 44199",
      "insert into measuring_unit (mu_id, mu_name, pattern, parent) values (410, 'градус', 4, 0)"
      " on conflict do nothing",
      "insert into zones (zone_id, zone_name, zone_descr) values"
      " (401, 'Литейная', 'цех литья'), (402, 'Механическая', null), (403, 'Склад', null)",
      "insert into processes (process_id, zone_id, execution_order, process_descr,"
      " process_notes, intype, outtype) values"
      " (411, 401, 1, 'Плавка', 'шихта', 1, 2), (412, 401, 2, 'Заливка', null, 2, 3),"
      " (413, 401, 3, 'Охлаждение', null, null, null), (414, 402, 1, 'Расточка', null, 0, 0),"
      " (-401, 403, 1, 'Приёмка', null, 0, 0)",
      "insert into process_trace (process_id, nextprocess_id) values"
      " (411, 412), (411, 413), (412, 413)",
      "insert into allparameters (param_id, parameter_kind, mu_id, name, descr, inuse,"
      " code_name, show_order) values"
      " (4101, null, 410, 'Температура', 'плавки', 0, 'TEMP', 2),"
      " (4102, null, null, 'Без единицы', null, 0, 'NOUNIT', 3),"
      " (4103, null, 410, 'Время', null, 1, 'TIME', 1),"
      " (4201, null, 410, 'Мощность', null, 0, 'POWER', 1),"
      " (4301, null, null, 'Масса', null, 0, 'RESCODE', 1),"
      " (4401, 441, null, 'Свободный', null, 0, 'FREE4401', 1),"
      " (4402, 441, null, 'Занятый', null, 2, 'USED4402', 2)",
      "insert into processes_parameters (process_id, param_id) values"
      " (411, 4101), (411, 4102), (411, 4103)",
      "insert into vocabs (vocab_id, value_id, code, parent, name, value)"
      " values (908, 44100, 44100, 0, '4101', 'Температура')",
      "insert into resources (rs_id, rs_parent, name, enterprise_group, descr) values"
      " (430, 0, 'Оборудование', 5, 'EQUIPMENT'), (431, 430, 'Печь 1', 5, 'OVEN1'),"
      " (432, 430, 'Печь 2', 5, 'OVEN2'), (433, 430, 'Ковш', 6, 'LADLE')",
      "insert into resources_parameters (param_id, rs_id) values (4301, 430)",
      "insert into process_groupresources (pg_id, process_id, descr) values"
      " (421, 411, 'Печи'), (422, 411, 'Ковши'), (-421, -401, 'Краны')",
      "insert into group_resources (pg_id, rs_id) values (421, 432), (421, 431), (422, 433)",
      "insert into processgpresources_parameters (pg_id, param_id) values (421, 4201)",
      "insert into roles_process (process_id, role_code) values (411, 10), (411, 20)",
      "insert into roles_parameter (param_id, role_code, canedit) values"
      " (4101, 10, 1), (4101, 30, 0)",
      "insert into parameter_kind (class_id, enterprise_group_id, descr) values"
      " (441, 5, 'Печные')",
  });
}

Variant Packed(const std::vector<uint8_t>& kinds,
               const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  // Nulls are allowed in the cells. Each row must give its cells in the count and order of
  // `kinds`.
  core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  for (const auto& row : rows) table.AddRow(row);
  // The result is a Variant holding the table, ready to be passed as a list argument of a remote
  // call.
  return table.SaveToVariant(true);
}

Variant Ids(std::initializer_list<int32_t> ids) {
  std::vector<std::vector<core::AnyArrayArg>> rows;
  // Each id becomes a one-cell row. An empty list gives the integer column with no rows, which the
  // tests use to clear a group or a route.
  for (int32_t id : ids) rows.push_back({id});
  return Packed({core::akInteger}, rows);
}

std::string ProcessModelTest::Committed(const std::string& sql) {
  // The caller's query becomes a subquery whose only column is named x. string_agg gives null when
  // there are no rows, and coalesce turns that into "", so an empty result compares equal to "".
  // For example, rows 430 and 433 give "430,433". Run works in the test process's own session, so
  // a client's uncommitted changes do not show up here.
  return Run("select coalesce(string_agg(x, ','), '') from (" + sql + ") t(x)");
}

// Returns the lines from log_start_ on, the position SetUp recorded.
std::vector<std::string> ProcessModelTest::NewLogLines() const { return server_.Log(log_start_); }

}  // namespace talvex::directory::testing
