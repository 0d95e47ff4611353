/*
 * Holds the rows the report folder suites share and the helpers that read and build values for
 * their checks. SetUpTestSuite runs each statement of kFixture through Run in order, and a static
 * flag keeps that to one load per program although every suite derived from FolderTest calls it.
 * Rows turns a kernel list into sorted text rows so that expected vectors need no particular
 * order. PermissionList builds the two-column table that permission calls take. Exec sends a
 * statement to one of the client's own sessions through the server's control object and reports
 * its error as text.
 */
#include "server/kernel/tests/folder_fixture.h"

#include <algorithm>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"

namespace talvex::kernel::testing {
namespace {

// The statements depend on their order. The contacts update and the two doc_folders_forest updates
// come after the clients_tree insert, whose contacts bring their cards and top folders. The child
// folders come after those updates because their parents are the renumbered ids 23201 and 23211.
// Query and report fields refer to the docprop ids inserted just before them, and the events in
// kQuarter refer to the plain documents above them.
constexpr const char* kFixture[] = {
    // Kinds (the entry's value is the system name), content types, roles, query types.
    "insert into vocab_vocabs (vocab_id, vocab_name) values (985, 'Query_Type')",
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 23001, 23001, 0, 'Запросы', 'DOCQUERY'), (904, 23002, 23002, 0, 'Отчеты', 'REPORTS'),"
    " (904, 23003, 23003, 0, 'Справочник', 'HANDBOOK'),"
    " (906, 23021, 1, 0, 'Word', 'doc'), (906, 23022, 2, 0, 'Text', 'txt'),"
    " (901, 23011, 2, 0, 'Оператор', 'Оператор'), (901, 23012, 3, 0, 'Гость', 'Гость'),"
    " (985, 23031, 1, 0, 'Выборка', 'SELECT')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr, docprop_object)"
    " values (23501, 23001, 'NAME', null), (23502, 23001, 'QUERY_TYPE', 'Query_Type'),"
    " (23503, 23001, 'ROOT_TYPE', 'Doc_Kind'), (23504, 23001, 'QUERY-ACCESS', null),"
    " (23511, 23002, 'RNAME', null), (23512, 23002, 'IFSELECT', null),"
    " (23513, 23002, 'RSYSNAME', null), (23514, 23002, 'RGROUP', null),"
    " (23515, 23002, 'REPORTS-ACCESS', null)",
    // A second user; the permission owners' tree. Each contact (kind 3) comes with its card
    // and its top folder, which get the ids and values the tests name.
    "insert into clients_tree (ct_item_id, parent, item_kind, display) values"
    " (23101, 1001, 3, 'Оператор'), (23111, 0, 0, 'Орг'), (23112, 23111, 1, 'Отдел'),"
    " (23113, 23111, 5, 'Группа'), (23114, 23112, 3, 'Сотрудник'),"
    " (23115, 23111, 2, 'Прочее'), (23116, 23113, 3, 'Участник')",
    "update contacts set login = 'operator23', user_role = 23011 where ct_item_id = 23101",
    // Folders and who may see them.
    "update doc_folders_forest set docfolder_id = 23201 where usercode = 1002 and parent = 0",
    "update doc_folders_forest set docfolder_id = 23211 where usercode = 23101 and parent = 0",
    "insert into doc_folders_forest (docfolder_id, parent, docfolder_name, docfolder_kind,"
    " usercode) values (23202, 23201, 'Отчеты', 1, null),"
    " (23203, 23201, 'Скрытая', 1, null), (23204, 23202, 'Квартал', 1, null),"
    " (23205, 23201, 'Архив', 0, null), (23212, 23211, 'Чужие отчеты', 1, null)",
    "insert into doc_permissions (docfolder_id, ct_item_id, userrole_id, allow, deny) values"
    " (23201, null, 847, 255, 0), (23203, null, 847, 0, 1), (23202, 1002, null, 3, 0)",
    // Queries and reports, formalized ('/\'), with their fields.
    "insert into documents_tree (document_id, doc_name, dockind_id) values"
    " (23301, '/\\', 23001), (23302, '/\\', 23001), (23303, '/\\', 23001),"
    " (23311, '/\\', 23002), (23312, '/\\', 23002), (23313, '/\\', 23002)",
    "insert into doc_properties (document_id, docprop_id, plural, doc_prop_value) values"
    " (23301, 23501, 0, 'Запрос А'), (23301, 23502, 0, '23031'), (23301, 23503, 0, '23003'),"
    " (23301, 23504, 0, '23101'), (23301, 23504, 1, '1002'),"
    " (23302, 23501, 0, 'Запрос Б'), (23302, 23504, 0, '23101'),"
    " (23303, 23501, 0, 'Запрос В'), (23303, 23504, 0, '1002'),"
    " (23311, 23511, 0, 'Отчет А'), (23311, 23512, 0, '1'), (23311, 23513, 0, 'REP_A'),"
    " (23311, 23514, 0, '1'), (23311, 23515, 0, '1002'),"
    " (23312, 23511, 0, 'Отчет Б'), (23312, 23514, 0, '1'), (23312, 23515, 0, '23101'),"
    " (23313, 23511, 0, 'Отчет В'), (23313, 23514, 0, '2'), (23313, 23515, 0, '1002')",
    "insert into doc_folder_documents (docfolder_id, document_id) values"
    " (23204, 23301), (23204, 23302), (23204, 23311), (23204, 23312)",
    // Plain documents, their files and '::' marks.
    "insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_content,"
    " doc_content_type) values"
    " (23321, 0, 'letter', 'Письмо', '', 23022), (23322, 0, 'contract', 'Договор', '', 23021),"
    " (23323, 23322, 'a.pdf', 'Договор.pdf', convert_to(repeat('x', 3000), 'UTF8'), 23021),"
    " (23324, 23322, 'b', null, convert_to(repeat('y', 512), 'UTF8'), null),"
    " (23325, 23322, '::', 'метка', '', null), (23326, 0, 'note', 'Заметка', '', null),"
    " (23327, 23326, '::', 'метка', '', null), (23328, 0, 'gone', 'Удаленный', '', null),"
    " (23341, 0, 'draft', 'Черновик', '', null), (23342, 0, 'dated', 'Датированный', '', null),"
    " (23343, 0, 'undated', 'Без событий', '', null), (23351, 0, 'perm', 'Права', '', null)",
    "insert into doc_events (docevent_id, doceventkind_id, document_id, dockind_id,"
    " docfolder_id, event_date, history) values"
    " (23401, 3853, 23321, 0, 23204, '2026-03-04 05:06:07', 0),"
    " (23402, 3853, 23322, 0, 23204, '2026-03-04 05:06:07', 0),"
    " (23403, 3853, 23326, 0, 23204, '2026-03-04 05:06:07', 0),"
    " (23404, 3855, 23328, 0, 23204, '2026-03-04 05:06:07', 0),"
    " (23405, 3853, 23321, 0, 23204, '2026-01-01 00:00:00', 1),"
    " (23411, 3853, 23341, 7, 23205, '2026-03-04 05:06:07', 0),"
    " (23412, 3853, 23342, 0, 23205, '2025-05-06 07:08:09', 0)",
    // Kind permissions that the copies move: of two properties, of two statuses.
    "insert into doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id,"
    " permission) values (23001, null, 23501, 847, 3), (23001, 3853, 23501, 23011, 1),"
    " (23001, null, 23502, 847, 9), (23002, 3854, 23511, 847, 5), (23002, 3856, 23512, 847, 7)",
    // Documents that renaming and deleting through their events change, placed in kArchive.
    "insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_kind) values"
    " (23344, 0, 'old', 'Старое имя', 1), (23345, 0, 'doomed', 'Удаляемый', 1)",
    "insert into doc_events (docevent_id, doceventkind_id, document_id, dockind_id,"
    " docfolder_id, event_date, history) values"
    " (23413, 3853, 23344, 7, 23205, '2026-03-04 05:06:07', 0),"
    " (23414, 3853, 23345, 0, 23205, '2026-03-04 05:06:07', 0)",
};

}  // namespace

// The static flag lives in the base class, so FolderDocumentsTest and FoldersTest share it. Only
// the first suite to start loads the rows.
void FolderTest::SetUpTestSuite() {
  static bool loaded = false;
  // A second load would insert the same ids again.
  if (loaded) return;
  // Each Run result is ignored, so a failing statement does not stop the load, and the tests that
  // depend on it fail later instead.
  for (const char* sql : kFixture) Run(sql);
  loaded = true;
}

// Cells are joined with "|", for example "23311|2|Отчет|Отчет А|1|REP_A".
std::vector<std::string> FolderTest::Rows(const Variant& list) {
  std::vector<std::string> rows = TableRows(list);
  // The sort is plain byte order on the row texts. Expected vectors must be written or sorted the
  // same way, as the folder test does with std::sort before it compares the roots.
  std::sort(rows.begin(), rows.end());
  return rows;
}

Variant FolderTest::PermissionList(const std::vector<std::pair<Variant, Variant>>& rows) {
  // A single non-numeric id makes the whole id column akString. For example, {{1002, 3}, {"x", 1}}
  // gives a text column, while {{1002, 3}} gives akInteger. An empty list finds no text id and
  // gets an integer column with no rows.
  const bool text_ids = std::any_of(rows.begin(), rows.end(),
                                    [](const auto& row) { return !row.first.IsNumeric(); });
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {text_ids ? core::akString : core::akInteger, core::akInteger}, core::NullAware::kOn);
  for (const auto& [id, allow] : rows) {
    // Each pass grows the table by one row. The previous count r is the index of the new row that
    // the two SetValue calls fill.
    const int32_t r = table.Count();
    table.SetCount(r + 1);
    table.SetValue(r, 0, id);
    table.SetValue(r, 1, allow);
  }
  // The flag is passed as true, which gives the form the header calls compressed.
  return table.SaveToVariant(true);
}

std::string FolderTest::Exec(const std::string& purpose, const std::string& sql) {
  std::string error;
  // -5 is not a result the kernel returns, so if the call leaves `result` unset, the result still
  // reads as a failure.
  int32_t result = -5;
  // usernum_ picks the registered client, and `purpose` picks which of that client's sessions runs
  // the statement. Nothing here commits, so other sessions do not see the change until the test
  // commits or rolls it back itself.
  server_.Control().Call<&IKernelControl::Exec>(usernum_, purpose, sql, error, result);
  // Success gives "". A failure gives the error text with the code appended, for example "X" and
  // -201 become "X (-201)".
  return result == 0 ? "" : error + " (" + std::to_string(result) + ")";
}

}  // namespace talvex::kernel::testing
