// The call mechanism against the real database: values in and out, NULLs, BOOLEANs, CLOBs,
// cursors, objects, failures and the lock, and the ORA-20007 road of an unregistered session.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/object_value.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/tests/packages_fixture.h"

namespace talvex::core {
namespace {

using db::otBoolean;
using db::otCLOB;
using db::otDate;
using db::otFloat;
using db::otInteger;
using db::otString;

// A wrapper over a package made for these tests.
struct Probe : PackageWrapper {
  using PackageWrapper::Call;
};

const PackageDecl kProbe{"WRAPPER_TEST", false};
const PackageRoutine kDescribe = kProbe.Function(
    "DESCRIBE", otString,
    {In("N", otFloat), In("S", otString), In("D", otDate), In("B", otBoolean), In("I", otInteger)});
const PackageRoutine kBump = kProbe.Function(
    "BUMP", otFloat,
    {InOut("N", otFloat), InOut("S", otString), Out("D", otDate), Out("E", otString)});
const PackageRoutine kTwice = kProbe.Function("TWICE", otCLOB, {In("C", otCLOB)});

class PackageCallTest : public PackagesTest {
 protected:
  static void SetUpTestSuite() {
    PackagesTest::SetUpTestSuite();
    database_->CreateSchema("wrapper_test");
    Run("create function wrapper_test.describe(n numeric, s text, d timestamp, b boolean,"
        " i integer) returns text language sql as $$ select concat_ws('|',"
        " coalesce(n::text, 'null'), coalesce(s, 'null'),"
        " coalesce(to_char(d, 'YYYY-MM-DD HH24:MI:SS'), 'null'), coalesce(b::text, 'null'),"
        " coalesce(i::text, 'null')) $$");
    Run("create procedure wrapper_test.bump(inout n numeric, inout s text, out d oracle.date,"
        " out e text, out \"return\" numeric) language plpgsql as $$"
        " begin n := n + 1; s := s || '!'; end $$");
    Run("create function wrapper_test.twice(c text) returns text language sql"
        " as $$ select c || c $$");
    session_->Commit();
  }

  PackageCallTest() { probe_.SetSession(session_.get()); }
  Probe probe_;
};

TEST_F(PackageCallTest, InValuesReachTheRoutineBooleansIncluded) {
  struct Case {
    std::vector<CallArg> args;
    std::string expected;
  };
  const Case cases[] = {
      {{2.5, "текст", db::DateTime{45293.5}, true, 7}, "2.5|текст|2024-01-02 12:00:00|true|7"},
      {{0, "", db::Value(), false, -1}, "0|null|null|false|-1"},
      {{db::Value(), db::Value(), db::Value(), db::Value(), db::Value()},
       "null|null|null|null|null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(probe_.Call(kDescribe, c.args).result.AsString(), c.expected);
}

TEST_F(PackageCallTest, ReadsResultOutAndInOutValuesNullAsNeutral) {
  CallResult r = probe_.Call(kBump, {41, "x"});
  ASSERT_EQ(r.outs.size(), 4u);
  EXPECT_EQ(r.outs[0].AsInteger(), 42);
  EXPECT_EQ(r.outs[1].AsString(), "x!");
  // The routine leaves D, E and its result NULL: they read as date 0, empty and 0.
  EXPECT_TRUE(r.outs[2].IsNull());
  EXPECT_EQ(r.outs[2].AsDate(), db::DateTime{0});
  EXPECT_EQ(r.outs[3].AsString(), "");
  EXPECT_TRUE(r.result.IsNull());
  EXPECT_EQ(r.result.AsFloat(), 0);
}

TEST_F(PackageCallTest, ClobGoesInAndComesBackWhole) {
  std::string mib(1 << 20, 'a');
  mib.replace(0, 6, "начало");
  EXPECT_EQ(probe_.Call(kTwice, {mib}).result.AsString(), mib + mib);
}

TEST_F(PackageCallTest, CursorResultIsReadAfterACommit) {
  TDocumentsPackage documents;
  documents.SetSession(session_.get());
  std::unique_ptr<db::Query> cursor = documents.DocfSearch(kKind, "dt.doc_descr like 'doc t%'");
  session_->Commit();
  ASSERT_NE(cursor, nullptr);
  cursor->Execute();
  std::vector<int> ids;
  for (; !cursor->Eof(); cursor->Next()) {
    ids.push_back(static_cast<int>(cursor->Field("DOCUMENT_ID").AsInteger()));
    EXPECT_EQ(cursor->Field("DOC_PERMISSION").AsInteger(), 263);
  }
  EXPECT_EQ(ids, (std::vector<int>{101, 103}));
}

TEST_F(PackageCallTest, ObjectsAndCollectionsGoInAndComeOut) {
  TPkgValues values;
  values.SetSession(session_.get());
  db::ObjectValue ids(*session_, "\"T_NUMBER_LIST\"");
  ids.AppendElement(1);
  db::ObjectValue pieces;
  db::ObjectValue got = values.DocfGetValuesClob(100, ids, pieces, false);
  ASSERT_EQ(got.TypeName(), "t_docf_prop_values");
  ASSERT_EQ(got.ElementCount(), 2);
  EXPECT_EQ(got.ObjElement(0).Attr("doc_prop_value#multi_0").AsString(), "red");
  EXPECT_EQ(got.ObjElement(0).Attr("doc_prop_value#multi_2").AsString(), "m2");
  EXPECT_TRUE(got.ObjElement(1).AttrIsNull("doc_prop_value#multi_1"));
  ASSERT_EQ(pieces.TypeName(), "t_docf_prop_var_list");
  ASSERT_EQ(pieces.ElementCount(), 1);
  EXPECT_EQ(pieces.ObjElement(0).Attr("doc_prop_clob").AsString(), "long text");
  EXPECT_EQ(pieces.ObjElement(0).Attr("plural").AsInteger(), 1);
}

TEST_F(PackageCallTest, FailingCallLeavesTheLockAndTheWrapperUsable) {
  TDocumentsPackage documents;
  documents.SetSession(session_.get());
  // A predicate the database refuses: DOCF_SEARCH fails and its query is freed with it.
  EXPECT_THROW(documents.DocfSearch(kKind, "no such column = 1"), db::OracleError);
  // Another thread gets the (locking) wrapper at once.
  auto other = std::async(std::launch::async, [&] { return documents.GetRoleId().AsInteger(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), kRole);
  EXPECT_NE(documents.DocfSearch(kKind, ""), nullptr);
}

TEST_F(PackageCallTest, LockingWrapperSerialisesTwoThreads) {
  TPkgHierarchy hierarchy;
  hierarchy.SetSession(session_.get());
  auto name = [&] { return hierarchy.GetResourceName("RESX", "", "/", 1); };
  std::vector<std::future<std::string>> runs;
  for (int i = 0; i < 4; ++i)
    runs.push_back(std::async(std::launch::async, [&] {
      std::string last;
      for (int j = 0; j < 25; ++j) last = name();
      return last;
    }));
  // From the seed's root down.
  for (auto& run : runs) EXPECT_EQ(run.get(), "Корень/Plant/Shop/Line");
}

TEST_F(PackageCallTest, UnregisteredSessionGetsOra20007UntilRegistered) {
  TDocumentsPackage documents;
  documents.SetSession(session_.get());
  Run("begin dbms_session.modify_package_state(dbms_session.reinitialize); end;");
  try {
    documents.GetRoleId();
    FAIL() << "GET_ROLE_ID ran for an unregistered session";
  } catch (const db::OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 20007);
    EXPECT_TRUE(std::string_view(e.what()).starts_with("ORA-20007: user must be registred"))
        << e.what();
  }
  documents.RegisterUser(kUser, 1);
  EXPECT_EQ(documents.GetRoleId().AsInteger(), kRole);
}

}  // namespace
}  // namespace talvex::core
