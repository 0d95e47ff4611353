/*
 * Seeds the test server's database with the formalized-document rows that the document suites
 * share, and lets those suites run SQL inside a client's own session. InstallDocumentFixture runs
 * the statements of kRows in array order, one Query each, on the server's own connection, and
 * commits them together. A once_flag guards it, so the suites that call it from SetUpTestSuite
 * install the rows only once per process. The last statements add kernel_status_faults and a
 * trigger on doc_events, so a test can make status changes fail by inserting a row.
 * DocumentsTest::Exec sends SQL through the control interface, tagged with the client's usernum
 * and a session purpose, without committing.
 */
#include "server/kernel/tests/document_fixture.h"

#include <mutex>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel::testing {
namespace {

// Statements run top to bottom, one per string, and the create trigger must come after the
// function it executes. The ids agree with the constants in document_fixture.h. The select-based
// insert gives permission 1 on every kMixed property. The generate_series insert adds kManyRefs'
// 70 references in ascending order. In the fault trigger, min(message) picks one text when several
// rows match an event by kind or by document. raise exception '%' passes that text through as
// data, so a % inside it is not read as a placeholder. With no match the event row is inserted
// unchanged.
constexpr const char* kRows[] = {
    // Kinds: code 30x for kind 3100x.
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 31001, 301, 0, 'Договор', 'CONTRACT'), (904, 31002, 302, 0, 'Акт', 'ACT'),"
    " (904, 31003, 303, 0, 'Счёт', 'BILL'), (904, 31004, 304, 0, chr(4) || 'Скрытый', 'HIDDEN'),"
    " (904, 31005, 305, 0, 'Полный', 'FULL'), (904, 31006, 306, 0, 'Смешанный', 'MIXED'),"
    " (904, 31007, 307, 0, 'Закрытый', 'CLOSED'), (904, 31008, 308, 0, 'Простой', 'SIMPLE'),"
    " (904, 31009, 309, 0, 'Широкий', 'WIDE')",
    // 'Doc_RefKind': P2 lists A, B and C; kRefListed lists A, the hidden kind and D (by code,
    // one with blanks around it).
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (905, 31301, 1301, 0, '31102', null), (905, 31302, 1302, 31301, '302', 'f_a'),"
    " (905, 31303, 1303, 31301, '303', 'f_b'), (905, 31304, 1304, 31301, '305', ''),"
    " (905, 31310, 1310, 0, '31114', null), (905, 31311, 1311, 31310, ' 302 ', 'a2'),"
    " (905, 31312, 1312, 31310, '304', ''), (905, 31313, 1313, 31310, '307', '')",
    "insert into measuring_unit (mu_id, mu_name, pattern, parent, mu_descr) values"
    " (31401, 'шт', 0, 0, 'штука')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
    " docprop_kind, docprop_object, show_order, doc_mu_kind, doc_format, docprop_unique,"
    " docprop_repeat, docprop_multi, docprop_sql, docprop_fpath, docprop_script,"
    " docprop_notnull) values"
    " (31101, 31001, 'Номер', 'NUMBER', 1, 'OBJ', 1, 31401, 2, 1, 3, 4, 'select 1', 'f.txt',"
    "  'run()', null),"
    " (31102, 31001, 'Приложения', 'ANNEX', 9, '', 2, null, 0, 0, 0, 1, '', '', '', null),"
    " (31110, 31006, '', 'NONAME', 1, '', 1, null, 0, 0, 0, 0, '', '', '', null),"
    " (31111, 31006, 'Основание', 'BASE', 12, ' 31002 ', 2, null, 0, 0, 0, 0, '', '', '', null),"
    " (31112, 31006, 'Пусто', 'EMPTY', 12, '', 3, null, 0, 0, 0, 0, '', '', '', null),"
    " (31113, 31006, 'Текст', 'TEXT', 12, 'abc', 4, null, 0, 0, 0, 0, '', '', '', null),"
    " (31114, 31006, 'Связи', 'LINKS', 9, '', 5, null, 0, 0, 0, 0, '', '', '', null),"
    " (31115, 31006, 'Без списка', 'NOLIST', 9, '', 6, null, 0, 0, 0, 0, '', '', '', null),"
    " (31121, 31008, 'Чтение', 'READ', 1, '', 1, null, 0, 0, 0, 0, '', '', '', null),"
    " (31122, 31008, 'Скрытое', 'UNREAD', 1, '', 2, null, 0, 0, 0, 0, '', '', '', null),"
    " (31123, 31008, 'К акту', 'TOACT', 12, '31002', 3, null, 0, 0, 0, 0, '', '', '', null),"
    " (31131, 31003, 'Основание', 'BASIS', 12, '31008', 1, null, 0, 0, 0, 0, '', '', '', 1),"
    // The resource RS_NAV lists the properties of kind kContract.
    " (31141, 31010, 'Ресурс', 'RS_NAV', 1, '31001', 1, null, 0, 0, 0, 0, '', '', '', null)",
    "insert into resources (rs_id, rs_parent, name, enterprise_group, descr) values"
    " (31701, 0, 'Навигатор', 0, 'RS_NAV')",
    "insert into doc_prop_events (docprop_id, doceventkind_id, dockind_id, docprop_notnull,"
    " docprop_visible, docprop_rule) values (31101, 3853, 31001, 1, 1, 5),"
    " (31101, 3854, 31001, 0, 0, null)",
    "insert into doc_kind_name (dockind_id, docprop_id, name_prefix, name_suffix, show_order)"
    " values (31001, 31101, '№', ' от', 7)",
    "insert into doc_kind_prop_dependencies (dependent_docprop_id, docprop_id) values"
    " (31121, 31122), (31122, 31121), (31123, 31121)",
    // Permissions of the administrators' role (and one of another role, never seen).
    "insert into doc_formz_permissions (docfpermission_id, dockind_id, doceventkind_id,"
    " docprop_id, userrole_id, permission) values"
    " (31601, 31001, null, null, 847, 7), (31602, 31001, 3853, null, 847, 1),"
    " (31603, 31001, null, 31101, 847, 3), (31604, 31001, null, 31102, 847, 1),"
    " (31605, 31001, 3853, 31101, 847, 8), (31606, 31001, null, null, 848, 64),"
    " (31607, 31002, null, null, 847, 1), (31608, 31003, null, null, 847, 1),"
    " (31609, 31004, null, null, 847, 1), (31610, 31005, null, null, 847, 255),"
    " (31611, 31006, null, null, 847, 1), (31612, 31008, null, null, 847, 1),"
    " (31613, 31008, null, 31121, 847, 1), (31614, 31008, null, 31123, 847, 1),"
    " (31615, 31009, null, null, 847, 258)",
    "insert into doc_formz_permissions (dockind_id, docprop_id, userrole_id, permission)"
    " select 31006, docprop_id, 847, 1 from doc_kind_properties where dockind_id = 31006",
    // From 'created' a contract may be saved (by the user) or deleted.
    "insert into doc_formz_trace (docfpermission_id, doceventkind_id, dockind_id, canuser)"
    " values (31602, 3854, 31001, 1), (31602, 3855, 31001, 0)",
    "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, dockind_id)"
    " values (31201, 0, 0, '/\\', 'Договор 1', 31001), (31202, 0, 0, '/\\', 'Акт 1', 31002),"
    " (31203, 0, 0, '/\\', '', 31002), (31204, 0, 0, '/\\', 'Акт удалён', 31002),"
    " (31205, 0, 0, '/\\', 'Закрытый 1', 31007), (31206, 0, 0, '/\\', 'Без событий', 31008),"
    " (31207, 0, 0, '/\\', 'Без статуса', 31001), (31208, 0, 0, '/\\', 'Много ссылок', 31001)",
    "insert into doc_events (document_id, doceventkind_id, dockind_id, history) values"
    " (31201, 3853, 31001, 0), (31202, 3853, 31002, 0), (31203, 3853, 31002, 1),"
    " (31203, 3854, 31002, 0), (31204, 3855, 31002, 0), (31205, 3853, 31007, 0)",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
    " (31201, 31102, 31202), (31201, 31102, 31203), (31201, 31102, 31204),"
    " (31201, 31102, 31205)",
    // 70 references of kManyRefs, to 40001 .. 40070 in that order (none of them exists).
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id)"
    " select 31208, 31102, 40000 + n from generate_series(1, 70) n order by n",
    // Values of kDoc: P1 has two plurals, kNameless one long value whose text is a CLOB.
    "insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value,"
    " doc_prop_clob) values (31201, 31101, 0, 0, 'A-17', null), (31201, 31101, 0, 1, 'up', null),"
    " (31201, 31101, 0, 2, 'low', null), (31201, 31101, 1, 0, 'B-2', null),"
    " (31201, 31110, 0, 0, 'short', repeat('x', 4100))",
    // Status changes fail on demand: a row names the kind or the document and the message.
    "create table kernel_status_faults (dockind_id integer, document_id integer, message text)",
    "create function kernel_status_fault() returns trigger language plpgsql as $$"
    " declare m text; begin"
    " select min(message) into m from kernel_status_faults"
    " where dockind_id = new.dockind_id or document_id = new.document_id;"
    " if m is not null then raise exception '%', m; end if;"
    " return new; end $$",
    "create trigger kernel_status_fault before insert on doc_events"
    " for each row execute function kernel_status_fault()",
};

}  // namespace

// A second run would repeat every insert and the create table, which already exists, so the rows
// must go in only once. The single Commit at the end makes them visible to the client sessions
// that the tests open.
void InstallDocumentFixture() {
  static std::once_flag once;
  // If the lambda throws, call_once leaves the flag unset, and the next caller tries the whole
  // list again.
  std::call_once(once, [] {
    KernelServer& server = KernelServer::Get();
    for (const char* sql : kRows) {
      // A fresh Query for each statement on the server's connection; nothing is committed until
      // every statement has run.
      db::Query q(&server.Db());
      q.SetSQL(sql);
      q.Execute();
    }
    server.Db().Commit();
  });
}

namespace {

}  // namespace

// Forwards to the control interface, which runs sql in the session of this client (usernum_) named
// by purpose. The returned text is the error text, and result is 0 or -1.
int32_t DocumentsTest::Exec(const std::string& purpose, const std::string& sql,
                            std::string* error) {
  std::string text;
  // -5 remains only if the control call never sets result, so that case matches neither 0 nor -1.
  int32_t result = -5;
  server_.Control().Call<&IKernelControl::Exec>(usernum_, purpose, sql, text, result);
  // error is optional; with nullptr the text is dropped.
  if (error != nullptr) *error = text;
  return result;
}

}  // namespace talvex::kernel::testing
