#include "platform/db/package_call.h"

#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

// A package as the schema writes one: a schema of functions, and procedures for the routines
// with OUT parameters (an Oracle function's result in the OUT parameter "return"). Some
// parameters are integers where the wrappers bind floats.
constexpr const char* kPackage[] = {
    "create table docs (id integer primary key, kind integer, name text)",
    "create table registered (user_id numeric, regime numeric)",
    "create function test_pkg.add(a numeric, b numeric default 10) returns numeric language sql as "
    "$$ select a + b $$",
    "create function test_pkg.get_role_id() returns numeric language sql as $$ select 847::numeric $$",
    "create function test_pkg.path_len(\"path#\" text) returns integer language sql as $$ select length(\"path#\") $$",
    "create function test_pkg.register_user(user_id$ integer, register_regime$ integer) returns void "
    "language sql as $$ insert into registered values (user_id$, register_regime$) $$",
    "create function test_pkg.flags(get_force boolean, systemuser boolean) returns text language sql as "
    "$$ select coalesce(get_force::text, 'null') || ',' || coalesce(systemuser::text, 'null') $$",
    "create procedure test_pkg.get_user_folder(inout docfolder_id$ integer, out children_count integer, "
    "out permissions numeric) language plpgsql as $$ begin docfolder_id$ := coalesce(docfolder_id$, 77); "
    "children_count := 3; permissions := 5; end $$",
    "create procedure test_pkg.docf_get_status(document_id$ numeric, out docevent_id$ numeric, "
    "out \"return\" numeric) language plpgsql as $$ begin docevent_id$ := document_id$ * 10; "
    "\"return\" := 4; end $$",
    "create function test_pkg.docf_search(dockind_id numeric, where_predicate text) returns refcursor "
    "language plpgsql as $$ declare c refcursor; begin open c for select id, name from docs "
    "where kind = dockind_id and name like where_predicate order by id; return c; end $$",
    "create procedure test_pkg.docf_get_simple_structure(dockind_id$ numeric, out properties refcursor, "
    "out statuses refcursor, out null_status_id numeric) language plpgsql as $$ begin "
    "open properties for select id from docs where kind = dockind_id$ order by id; "
    "open statuses for select name, kind from docs order by id desc limit 1; null_status_id := 0; end $$",
    "create function test_pkg.fail(msg text) returns numeric language plpgsql as "
    "$$ begin perform raise_application_error(-20007, msg); return 0; end $$",
    "create function test_pkg.bad_cursor() returns refcursor language plpgsql as "
    "$$ declare c refcursor; begin open c for select 1 / (id - id) from docs; return c; end $$",
};

class PackageCallTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    database_->CreateSchema("test_pkg");
    auto s = Connect();
    for (const char* sql : kPackage) Run(*s, sql);
    Run(*s, "insert into docs values (1, 5, 'act'), (2, 5, 'order'), (3, 6, 'act 2'), (4, 5, 'acts')");
    s->Commit();
  }

  void SetUp() override { session_ = Connect(); }

  std::unique_ptr<Session> session_;
};

TEST_F(PackageCallTest, CallsFunctionsAndProceduresWithNamedParameters) {
  PackageCall call(session_.get());
  call.Reset("TEST_PKG", "ADD");
  call.SetResultType(otFloat);
  call.AddParameter("A", otFloat);
  call.AddParameter("B", otInteger);
  call.SetValue("A", 1.5);
  call.SetValue("B", 2);
  call.Execute();
  EXPECT_EQ(call.Result().AsFloat(), 3.5);

  call.Reset("TEST_PKG", "ADD");  // B left to its default
  call.SetResultType(otInteger);
  call.AddParameter("A", otFloat);
  call.SetValue("A", 1);
  call.Execute();
  EXPECT_EQ(call.Result().AsInteger(), 11);

  call.Reset("TEST_PKG", "GET_ROLE_ID");
  call.SetResultType(otFloat);
  call.Execute();
  EXPECT_EQ(call.Result().AsInteger(), 847);

  call.Reset("TEST_PKG", "PATH_LEN");
  call.SetResultType(otInteger);
  call.AddParameter("PATH#", otString);
  call.SetValue("PATH#", "a/b/c");
  call.Execute();
  EXPECT_EQ(call.Result().AsInteger(), 5);

  call.Reset("TEST_PKG", "REGISTER_USER");
  call.AddParameter("USER_ID$", otFloat);
  call.AddParameter("REGISTER_REGIME$", otFloat);
  call.SetValue("USER_ID$", 12.0);
  call.SetValue("REGISTER_REGIME$", 1.6);  // converted as Oracle converts: rounded
  call.Execute();
  EXPECT_EQ(One(*session_, "select user_id || '/' || regime from registered").AsString(), "12/2");
  EXPECT_THROW(call.Result(), DbError);
}

// The schema's own DOCUMENTS takes integers where the wrappers bind floats.
TEST_F(PackageCallTest, RegistersTheUserInTheSchemasDocumentsPackage) {
  // The registration needs the key the session took at its log-on, which the database hands
  // out once: SQL on the session cannot take it again.
  std::unique_ptr<Session> keyed = Connect();
  ASSERT_EQ(keyed->LogOnKey().size(), 64u);
  EXPECT_THROW(One(*keyed, "select compat.registration_key()"), OracleError);
  keyed->Rollback();
  PackageCall call(keyed.get());
  call.Reset("DOCUMENTS", "REGISTER_USER");
  call.AddParameter("USER_ID$", otFloat);
  call.AddParameter("REGISTER_REGIME$", otFloat);
  call.AddParameter("KEY$", otString);
  call.SetValue("USER_ID$", 5.0);
  call.SetValue("REGISTER_REGIME$", 2.0);
  call.SetValue("KEY$", std::string("0"));
  EXPECT_THROW(call.Execute(), OracleError);  // another key
  call.SetValue("KEY$", keyed->LogOnKey());
  call.Execute();
  call.Reset("DOCUMENTS", "REGISTER_REGIME");
  call.SetResultType(otFloat);
  call.Execute();
  EXPECT_EQ(call.Result().AsInteger(), 2);
}

TEST_F(PackageCallTest, OutAndInOutParametersComeBack) {
  PackageCall call(session_.get());
  call.Reset("TEST_PKG", "GET_USER_FOLDER");
  call.AddParameter("DOCFOLDER_ID$", otFloat, ParamMode::kInOut);  // bound without a value
  call.AddParameter("CHILDREN_COUNT", otFloat, ParamMode::kOut);
  call.AddParameter("PERMISSIONS", otFloat, ParamMode::kOut);
  call.Execute();
  EXPECT_EQ(call.Output("DOCFOLDER_ID$").AsInteger(), 77);
  EXPECT_EQ(call.Output("CHILDREN_COUNT").AsInteger(), 3);
  EXPECT_EQ(call.Output("PERMISSIONS").AsInteger(), 5);
  EXPECT_THROW(call.SetValue("PERMISSIONS", 1), DbError);

  // An Oracle function with an OUT parameter.
  call.Reset("TEST_PKG", "DOCF_GET_STATUS");
  call.SetResultType(otFloat);
  call.AddParameter("DOCUMENT_ID$", otFloat);
  call.AddParameter("DOCEVENT_ID$", otFloat, ParamMode::kOut);
  call.SetValue("DOCUMENT_ID$", 6);
  call.Execute();
  EXPECT_EQ(call.Result().AsInteger(), 4);
  EXPECT_EQ(call.Output("DOCEVENT_ID$").AsInteger(), 60);
  EXPECT_THROW(call.Output("DOCUMENT_ID$"), DbError);
}

TEST_F(PackageCallTest, BooleansReachTheRoutineAsTrueFalseOrNull) {
  PackageCall call(session_.get());
  const std::pair<Value, const char*> cases[] = {{true, "true"}, {false, "false"}, {Value(), "null"}, {"", "null"}};
  for (const auto& [in, out] : cases) {
    call.Reset("TEST_PKG", "FLAGS");
    call.SetResultType(otString);
    call.AddParameter("GET_FORCE", otBoolean);
    call.AddParameter("SYSTEMUSER", otBoolean);
    call.SetValue("GET_FORCE", in);
    call.SetValue("SYSTEMUSER", true);
    call.Execute();
    EXPECT_EQ(call.Result().AsString(), std::string(out) + ",true") << in.AsString();
  }
  EXPECT_THROW(call.AddParameter("X", otBoolean, ParamMode::kOut), DbError);
}

TEST_F(PackageCallTest, RefCursorsAreReadAfterTheCallAndAfterACommit) {
  Query found(session_.get());
  PackageCall call(session_.get());
  call.Reset("TEST_PKG", "DOCF_SEARCH");
  call.SetResultType(otCursor);
  call.AddParameter("DOCKIND_ID", otFloat);
  call.AddParameter("WHERE_PREDICATE", otString);
  call.BindCursor(PackageCall::kResult, &found);
  call.SetValue("DOCKIND_ID", 5);
  call.SetValue("WHERE_PREDICATE", "act%");
  call.Execute();
  session_->Commit();
  auto ids = [](Query& q) {
    std::vector<std::int64_t> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.Field("ID").AsInteger());
    return ids;
  };
  ASSERT_EQ(found.FieldCount(), 2);
  EXPECT_EQ(found.FieldType(0), otInteger);
  EXPECT_EQ(ids(found), (std::vector<std::int64_t>{1, 4}));
  found.Execute();  // the cursor's rows again, from the first
  EXPECT_EQ(ids(found), (std::vector<std::int64_t>{1, 4}));

  Query properties, statuses;
  call.Reset("TEST_PKG", "DOCF_GET_SIMPLE_STRUCTURE");
  call.AddParameter("DOCKIND_ID$", otFloat);
  call.AddParameter("PROPERTIES", otCursor, ParamMode::kOut);
  call.AddParameter("STATUSES", otCursor, ParamMode::kOut);
  call.AddParameter("NULL_STATUS_ID", otFloat, ParamMode::kOut);
  call.BindCursor("PROPERTIES", &properties);
  call.BindCursor("STATUSES", &statuses);
  call.SetValue("DOCKIND_ID$", 6);
  call.Execute();
  // The cursors were closed once fetched.
  EXPECT_EQ(One(*session_, "select count(*) from pg_cursors where name <> ''").AsInteger(), 0);
  session_->Rollback();
  EXPECT_EQ(ids(properties), (std::vector<std::int64_t>{3}));
  ASSERT_FALSE(statuses.Eof());
  EXPECT_EQ(statuses.Field("NAME").AsString(), "acts");
  EXPECT_EQ(call.Output("NULL_STATUS_ID").AsInteger(), 0);
}

TEST_F(PackageCallTest, ErrorsReachTheCallerUnchanged) {
  PackageCall call(session_.get());
  call.Reset("TEST_PKG", "FAIL");
  call.SetResultType(otFloat);
  call.AddParameter("MSG", otString);
  call.SetValue("MSG", "user must be registred");
  try {
    call.Execute();
    FAIL() << "no error";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 20007);
    EXPECT_EQ(std::string(e.what()).substr(0, 40), "ORA-20007: user must be registred\nORA-06");
  }
  // A cursor whose query fails while it is fetched.
  Query rows(session_.get());
  call.Reset("TEST_PKG", "BAD_CURSOR");
  call.SetResultType(otCursor);
  call.BindCursor(PackageCall::kResult, &rows);
  try {
    call.Execute();
    FAIL() << "no error";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 1476);
  }
  EXPECT_FALSE(rows.Active());
  // An unknown routine, and a cursor result without its query.
  call.Reset("TEST_PKG", "NO_SUCH");
  EXPECT_THROW(call.Execute(), OracleError);
  call.Reset("TEST_PKG", "DOCF_SEARCH");
  call.SetResultType(otCursor);
  EXPECT_THROW(call.Execute(), DbError);
  EXPECT_EQ(One(*session_, "select 1 from dual").AsInteger(), 1);
}

}  // namespace
}  // namespace talvex::db::testing
