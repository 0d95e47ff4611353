#include "server/docformz/tests/docformz_fixture.h"

#include <mutex>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"

namespace talvex::docformz::testing {
namespace {

using kernel::testing::IKernelControl;
using kernel::testing::KernelServer;

constexpr const char* kRows[] = {
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 52001, 521, 0, 'Формы', 'FORMZ')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
    " docprop_kind, docprop_object, docprop_script, show_order) values"
    " (52101, 52001, 'Текст', 'TEXT', 1, null, null, 1),"
    " (52102, 52001, 'Число', 'NUMBER', 10, null, null, 2),"
    " (52103, 52001, 'Ссылки', 'REFS', 9, null, null, 3),"
    " (52104, 52001, 'Обратная', 'BACK', 12, '52001', null, 4),"
    " (52105, 52001, 'Расчёт', 'CALC', 1, null, 'calc()|подсказка', 5),"
    " (52106, 52001, 'Иной', 'OTHER', 5, null, null, 6)",
    "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr, dockind_id)"
    " values (52201, 0, 0, 'x', 'Исходный', 52001), (52202, 0, 0, 'x', 'Первый', 52001),"
    " (52203, 0, 0, 'x', 'Второй', 52001), (52204, 0, 0, 'x', 'Удалённый', 52001),"
    " (52205, 0, 0, 'x', 'Безмолвный', 52001), (52210, 0, 0, 'x', 'Многоссылочный', 52001)",
    "insert into doc_events (document_id, doceventkind_id, dockind_id, history) values"
    " (52202, 3853, 52001, 0), (52203, 3854, 52001, 0), (52204, 3855, 52001, 0)",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id)"
    " select 52210, 52103, 600000 + g from generate_series(1, 1200) g order by g",
    "create table docformz_test_faults (message text)",
    "create sequence docformz_test_fault start 100",
    "create sequence docformz_test_registrations",
    "alter function documents.register_user(numeric, numeric, text)"
    " rename to register_user_unfaulted",
    "create function documents.register_user(user_id$ numeric, register_regime$ numeric,"
    " key$ text)"
    " returns void language plpgsql as $$ declare fault text; begin"
    " if user_id$ <> 0 then"
    "   if nextval('docformz_test_fault') = 1 then"
    "     raise exception 'ORA-04068: existing state of packages has been discarded';"
    "   end if;"
    "   select min(message) into fault from docformz_test_faults;"
    "   if fault is not null then raise exception '%', fault; end if;"
    "   perform nextval('docformz_test_registrations');"
    " end if;"
    " perform documents.register_user_unfaulted(user_id$, register_regime$, key$);"
    " end $$",
};

}  // namespace

void DocFormzTest::SetUpTestSuite() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* sql : kRows) Run(sql);
  });
}

void DocFormzTest::SetUp() {
  LoggedInTest::SetUp();
  Run("delete from doc_properties where document_id = 52201");
  Run("delete from doc_references where docsource_id = 52201");
  Run("delete from docformz_test_faults");
  int32_t result = -5;
  docformz_ = NewDocFormz(usernum_, 1002, &result);
  ASSERT_EQ(result, 0);
}

std::unique_ptr<remote::TDocFormzStub> DocFormzTest::NewDocFormz(int32_t usernum,
                                                                 int32_t contact_id,
                                                                 int32_t* result) {
  std::unique_ptr<orb::Stub> stub = server_.NewObject("DocFormz", remote::kDocFormzIid);
  std::unique_ptr<remote::TDocFormzStub> docformz(
      dynamic_cast<remote::TDocFormzStub*>(stub.release()));
  int32_t registered = -5;
  docformz->Call<&remote::IDocFormz::RegisterUser>(usernum, contact_id, 0, registered);
  if (result != nullptr) *result = registered;
  return docformz;
}

int32_t DocFormzTest::Exec(const std::string& purpose, const std::string& sql,
                           std::string* error) {
  std::string text;
  int32_t result = -5;
  server_.Control().Call<&IKernelControl::Exec>(usernum_, purpose, sql, text, result);
  if (error != nullptr) *error = text;
  return result;
}

bool DocFormzTest::Holds(const std::string& purpose, const std::string& condition) {
  return Exec(purpose, "select 1 / (case when " + condition + " then 1 else 0 end)") == 0;
}

std::vector<std::string> DocFormzTest::Protocol() const {
  return kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), usernum_));
}

int DocFormzTest::Registrations() {
  return std::stoi(Run("select last_value from docformz_test_registrations"));
}

Variant Texts(const std::vector<std::vector<std::string>>& rows, std::size_t width) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      std::vector<uint8_t>(width, core::akString), core::NullAware::kOn);
  for (const std::vector<std::string>& row : rows) {
    std::vector<core::AnyArrayArg> cells(row.begin(), row.end());
    table.AddRow(cells);
  }
  return table.SaveToVariant(true);
}

}  // namespace talvex::docformz::testing
