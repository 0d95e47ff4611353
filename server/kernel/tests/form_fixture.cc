/*
 * Adds the form suites' kinds, properties, documents and references on top of the document
 * fixture, once per program. FormsTest::SetUpTestSuite first runs the document fixture's setup. It
 * then executes each statement of kRows on the server's own database connection and commits at the
 * end, so the clients' sessions see the rows.
 */
#include "server/kernel/tests/form_fixture.h"

#include <mutex>

#include "platform/db/query.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel::testing {
namespace {

// The properties' docprop_tree_kind values set each kind's tree direction. For example, kTwoTrees
// has both DOWN2 (tree kind 1) and UP2 (tree kind 2). The three doc_references rows tie kSource's
// ANNEX property to the documents whose texts the search looks at.
constexpr const char* kRows[] = {
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 48001, 481, 0, 'Дерево вверх', 'UPTREE'),"
    " (904, 48002, 482, 0, 'Дерево вниз', 'DOWNTREE'),"
    " (904, 48003, 483, 0, 'Два дерева', 'TWOTREES'), (904, 48004, 484, 0, 'Без дерева', 'NOTREE')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
    " docprop_kind, show_order, docprop_tree_kind, docprop_fpath) values"
    " (48101, 48001, 'Родитель', 'UP', 9, 1, 2, null),"
    " (48102, 48002, 'Дети', 'DOWN', 9, 1, 1, null),"
    " (48103, 48003, 'Дети', 'DOWN2', 9, 1, 1, null),"
    " (48104, 48003, 'Родитель', 'UP2', 9, 2, 2, null),"
    " (48105, 48001, 'Заголовок', 'TITLE', 1, 2, null, null),"
    " (48106, 48001, 'Приложения', 'ANNEX', 9, 3, null, null),"
    " (48107, 48004, 'Текст', 'TEXT', 1, 1, null, null),"
    " (48108, 48009, 'Вид ресурса', 'RS_VIEW', 1, 1, null, 'v_resource_view')",
    "insert into doc_prop_events (docprop_id, doceventkind_id, dockind_id, docprop_notnull)"
    " values (48105, 3853, 48001, 1), (48105, 3854, 48001, 0)",
    "insert into doc_kinds_events (dockind_id, doceventkind_id, browser_color) values"
    " (48001, 3854, 'clGreen')",
    "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, dockind_id)"
    " values (48201, 0, 0, 'x', 'Исходный', 48001), (48202, 0, 0, 'x', 'Акт сверки', 48001),"
    " (48203, 0, 0, 'x', 'АКТ приёмки', 48001), (48204, 0, 0, 'x', 'Счёт', 48001),"
    " (48205, 0, 0, 'x', 'Ребёнок', 48001), (48206, 0, 0, 'x', 'Родитель', 48001)",
    "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, docformz_id)"
    " values (48210, 0, 1, 'file.txt', 'Обычный', 48201)",
    "insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value) values"
    " (48201, 48105, 0, 0, 'первый'), (48201, 48105, 1, 0, 'второй'),"
    " (48201, 48105, 1, 1, 'верх')",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
    " (48201, 48106, 48202), (48201, 48106, 48203), (48201, 48106, 48204)",
    // The administrators may read and write documents of kUpTree (deletions check it).
    "insert into doc_formz_permissions (docfpermission_id, dockind_id, doceventkind_id,"
    " docprop_id, userrole_id, permission) values (48801, 48001, null, null, 847, 7)",
};

}  // namespace

void FormsTest::SetUpTestSuite() {
  // The document fixture loads first, so these rows go in after its rows.
  DocumentsTest::SetUpTestSuite();
  static std::once_flag once;
  // std::call_once keeps the inserts to one run even when several suites derived from FormsTest
  // call this. Running them again would repeat the fixed ids.
  std::call_once(once, [] {
    KernelServer& server = KernelServer::Get();
    for (const char* sql : kRows) {
      // Each statement gets its own Query on the server's database.
      db::Query q(&server.Db());
      q.SetSQL(sql);
      q.Execute();
    }
    // The single commit after the loop is what lets other sessions see the inserted rows.
    server.Db().Commit();
  });
}

}  // namespace talvex::kernel::testing
