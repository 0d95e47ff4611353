/*
 * Seeds the kind design suite's rows and gives its tests a few helpers. SetUpTestSuite runs the
 * base suite's setup, then runs each statement of kRows through Run, once per process. TearDown
 * rolls back the client's open work before the base teardown. Audit reads back the events of this
 * client's latest user_log registration. Table packs typed rows into the Variant the remote table
 * arguments take. The tests find these rows by their fixed ids.
 */
#include "server/docformz/tests/kind_fixture.h"

#include <algorithm>
#include <mutex>

#include "server/remote/docformz_interface.h"

namespace talvex::docformz::testing {
namespace {

// Run one by one in this order. The function docformz_test_fail is created before the two triggers
// that call it. Unit 53704's pattern 53805 has no 'Pub_Pattern' row, and resources 53511 and 53512
// name each other as parents, so the tests can reach those edge cases.
constexpr const char* kRows[] = {
    // Kinds: their codes are their ids, so that a 'Doc_RefKind' child named by a kind's code
    // is also named by its id.
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 53001, 53001, 0, 'Договор', 'CONTRACT'), (904, 53002, 53002, 0, 'Заявка', 'REQUEST'),"
    " (904, 53003, 53003, 0, 'Счёт', 'INVOICE'), (904, 53004, 53004, 0, 'Склад', 'STORE'),"
    " (904, 53005, 53005, 0, 'Пустой', 'EMPTY'), (904, 53006, 53006, 0, 'Цех', 'SHOP'),"
    " (904, 53010, 53010, 0, 'Сохраняемый', 'SAVED')",
    // Patterns: 53802 and 53803 under 53801, 53804 at the top.
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (907, 53801, 53801, 0, 'Масса', 'MASS'), (907, 53802, 53802, 53801, 'Брутто', 'GROSS'),"
    " (907, 53803, 53803, 53801, 'Нетто', 'NET'), (907, 53804, 53804, 0, 'Длина', 'LENGTH')",
    "insert into measuring_unit (mu_id, mu_name, pattern, parent) values"
    " (53701, 'кг', 53802, 0), (53702, 'г', 53803, 0), (53703, 'м', 53804, 0),"
    " (53704, null, 53805, 0)",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
    " docprop_kind, docprop_object, show_order, doc_mu_kind, doc_format, docprop_visible,"
    " docprop_notnull, docprop_unique, docprop_repeat, docprop_multi, docprop_sql,"
    " docprop_rule_child, docprop_rule_parent, docprop_fpath, docprop_script, default_value,"
    " docprop_tree_kind, docprop_valid) values"
    " (53101, 53001, 'Вес', 'WEIGHT', 10, null, 1, 53701, 3, 1, 1, 0, 0, 1, 'select 1', 2, 3,"
    "  'a/b', 'calc()', '5', 2, 7),"
    " (53102, 53001, 'Заметка', 'NOTE', 1, null, 2, null, 0, 1, 0, 0, 0, 0, null, 0, 0, null,"
    "  null, null, null, null),"
    " (53103, 53001, 'Скрытый', 'HIDDEN', 1, null, 3, null, 0, 1, 0, 0, 0, 0, null, 0, 0, null,"
    "  null, null, null, null)",
    "insert into doc_prop_events (docprop_id, doceventkind_id, dockind_id, docprop_notnull,"
    " docprop_visible, docprop_repeat, docprop_runscript, docprop_rule, docprop_unique) values"
    " (53101, 3853, 53001, 1, 1, 0, 'скрипт', 4, 0), (53101, 3854, 53001, 0, 1, 0, null, 0, 0),"
    " (53102, 3853, 53001, 0, 0, 0, null, 0, 0), (53102, 3855, 53001, null, 1, 0, 'пусто', 0, 0),"
    " (53103, 3854, 53001, 0, 1, 0, null, 0, 0), (53103, 3853, 53001, 0, 1, 1, null, 0, 0)",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
    " docprop_kind, docprop_object, docprop_sql, show_order) values"
    " (53201, 53002, 'Счета', 'INVOICE_REF', 9, null, null, 1),"
    " (53202, 53002, 'Договор', 'CONTRACT_BACK', 12, ' 53001 ', null, 2),"
    " (53203, 53002, 'Сирота', 'ORPHAN', 9, null, null, 3),"
    " (53204, 53002, 'Текст', 'TEXT', 1, null, null, 4),"
    " (53211, 53004, 'Место', 'PLACE', 20, null, 'HALL', 1),"
    " (53212, 53004, 'Ресурс', 'RES', 21, null, null, 2),"
    " (53221, 53006, 'Место', 'PLACE', 20, null, 'HALL', 1),"
    " (53231, 53006, 'Петля', 'LOOP_REF', 9, null, null, 2)",
    // kInvoices allows kInvoice, 53231 the kind 53008; kOrphan has no entry.
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (905, 53401, 53401, 0, '53201', null), (905, 53402, 53402, 53401, '53003', 'фильтр'),"
    " (905, 53403, 53403, 0, '53231', null), (905, 53404, 53404, 53403, '53008', null)",
    // A rack in a hall carries INVOICE_REF as a parameter: the walk up meets HALL and the root.
    // LOOP_REF is carried by a resource whose parents run in a loop.
    "insert into resources (rs_id, rs_parent, name, enterprise_group, descr) values"
    " (53501, 0, 'Зал', 0, 'HALL'), (53502, 53501, 'Стеллаж', 0, 'RACK'),"
    " (53511, 53512, 'Петля 1', 0, 'LOOP1'), (53512, 53511, 'Петля 2', 0, 'LOOP2')",
    "insert into allparameters (param_id, name, code_name) values (53601, 'Счета', 'INVOICE_REF'),"
    " (53602, 'Петля', 'LOOP_REF')",
    "insert into resources_parameters (param_id, rs_id) values (53601, 53502), (53602, 53511)",
    "insert into doc_kinds_events (dockind_id, doceventkind_id, check_flag, browser_color) values"
    " (53030, 3853, 0, 'clRed'), (53030, 3854, null, null)",
    // Schema lookups: one table listed, the others left out; a DOCF_ function.
    "create table docformz_lookup_plain (id integer primary key, note text, \"x$col\" integer)",
    "comment on table docformz_lookup_plain is 'Простая'",
    "comment on column docformz_lookup_plain.id is 'Ключ'",
    "insert into docformz_lookup_plain values (1, 'один', 0), (2, 'два', 0)",
    "create table docformz_lookup_pair (a integer, b integer, primary key (a, b))",
    "create table \"docformz$hidden\" (id integer primary key)",
    "create function docf_calc(n integer) returns integer language sql as 'select n'",
    "create function docformz_test_fail() returns trigger language plpgsql as $$ begin"
    " raise exception 'ORA-20001: сбой записи'; end $$",
    "create trigger docformz_test_fail before insert or update on doc_kind_properties"
    " for each row when (new.docprop_name = 'СБОЙ') execute function docformz_test_fail()",
    "create trigger docformz_test_fail before insert or update on doc_prop_events"
    " for each row when (new.docprop_runscript = 'СБОЙ') execute function docformz_test_fail()",
};

}  // namespace

// The base setup runs on every call, but only the first call inserts the rows. A second run of
// kRows would fail at the first "create table", since that table already exists.
void KindDesignTest::SetUpTestSuite() {
  DocFormzTest::SetUpTestSuite();
  static std::once_flag once;
  // A function-local once_flag, so the statements run once per test process even when the suite's
  // setup is called again.
  std::call_once(once, [] {
    for (const char* sql : kRows) Run(sql);
  });
}

// Rolls back before DocFormzTest::TearDown, so work a test left uncommitted on the object does not
// reach the next test's reads.
void KindDesignTest::TearDown() {
  docformz_->Call<&remote::IDocFormz::Rollback>();
  DocFormzTest::TearDown();
}

// The subquery picks the highest ulog_id for usernum_, which is this client's latest registration.
// Its events are joined as "action@object" with '|' in ulog_event_id order. With no events,
// coalesce makes the text empty.
std::vector<std::string> KindDesignTest::Audit() const {
  const std::string rows =
      Run("select coalesce(string_agg(action_name || '@' || object_name, '|'"
          " order by ulog_event_id), '') from user_log_events where ulog_id ="
          " (select max(ulog_id) from user_log where usernum = " + std::to_string(usernum_) + ")");
  std::vector<std::string> actions;
  // Splits on '|'. For "a@x|b@y": the first pass takes "a@x" and moves at to 4; the second finds
  // no '|', takes "b@y", and sets at to 8, which ends the loop. An empty text gives no elements. A
  // trailing '|' gives one final empty element.
  for (std::size_t at = 0; !rows.empty() && at <= rows.size();) {
    // std::min turns the npos of the last piece into rows.size(), so the piece after the last '|'
    // is taken too.
    const std::size_t end = std::min(rows.find('|', at), rows.size());
    actions.push_back(rows.substr(at, end - at));
    at = end + 1;
  }
  return actions;
}

// The column types come from `kinds`, with null awareness on. Rows are added in the order given,
// and the result is packed compressed unless `compressed` is false.
Variant KindDesignTest::Table(const std::vector<uint8_t>& kinds,
                              const std::vector<std::vector<core::AnyArrayArg>>& rows,
                              bool compressed) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  for (const auto& row : rows) table.AddRow(row);
  return table.SaveToVariant(compressed);
}

}  // namespace talvex::docformz::testing
