// Permissions of document kinds for a named role, their status transfers and the copy of a
// role's permissions in the document forms object, over IIOP against the test server. The
// kernel suites' document rows give the user's own permissions; rows of their own (ids from
// 57000) the kind tree with folders and the roles an administrator edits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/kind_fixture.h"
#include "server/kernel/tests/document_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::TableRows;
using remote::IDocFormz;
using Rows = std::vector<std::string>;
namespace fx = kernel::testing::fixture;

// 'Doc_Kind': the kind kTree with the folder kFolder (and kSubfolder below it) and the kind
// kInner, which holds the folder kInnerFolder.
constexpr int32_t kTree = 57001, kFolder = 57002, kSubfolder = 57003, kInner = 57004,
                  kInnerFolder = 57005;
// 'Contact_Role': kSource holds rows on kTree (with transfers from 'created'), kTarget one row
// with a transfer of its own, kBlank none.
constexpr int32_t kSource = 57801, kTarget = 57802, kBlank = 57803;
// Row 57603 of kSource carries this property with permission 8; the other tests use it as the
// property of a row.
constexpr int32_t kProperty = 57101;  // a property of kTree's rows
// kSource's rows as Committed shows them.
constexpr char kSourceRows[] = "57001|3853|57101|8,57001|3853||1,57001|||3";

// Run once for the suite, since kReset does not touch these rows. The vocab 904 rows build the
// kind tree under kTree: the folders carry negative codes and the kinds positive ones. The vocab
// 901 rows are the three roles.
constexpr const char* kRows[] = {
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 57001, 5701, 0, 'Права', 'PERMS'), (904, 57002, -5702, 57001, 'Папка', 'F1'),"
    " (904, 57003, -5703, 57002, 'Вложенная', 'F2'), (904, 57004, 5704, 57001, 'Вид', 'INNER'),"
    " (904, 57005, -5705, 57004, 'Папка вида', 'F3'),"
    " (901, 57801, 5781, 0, 'Источник', 'Источник'), (901, 57802, 5782, 0, 'Приёмник', 'Приёмник'),"
    " (901, 57803, 5783, 0, 'Пустая', 'Пустая')",
};

// The permission rows of the fixture's kinds as each test starts.
constexpr const char* kReset[] = {
    "delete from doc_formz_trace where docfpermission_id in (select docfpermission_id"
    " from doc_formz_permissions where dockind_id between 57000 and 57099)",
    "delete from doc_formz_permissions where dockind_id between 57000 and 57099",
    "insert into doc_formz_permissions (docfpermission_id, dockind_id, doceventkind_id,"
    " docprop_id, userrole_id, permission) values"
    " (57601, 57001, 3853, null, 57801, 1), (57602, 57001, null, null, 57801, 3),"
    " (57603, 57001, 3853, 57101, 57801, 8), (57604, 57001, 3853, null, 57802, 64)",
    "insert into doc_formz_trace (docfpermission_id, doceventkind_id, dockind_id, canuser)"
    " values (57601, 3854, 57001, 1), (57601, 3855, 57001, 0), (57604, 3856, 57001, 1)",
};

// The suite installs the kernel's document rows and kRows once. Before each test, kReset puts back
// rows 57601–57604 and their three transfers, so a test may commit freely without changing what
// the next one sees.
class PermissionsTest : public testing::KindDesignTest {
 protected:
  static void SetUpTestSuite() {
    KindDesignTest::SetUpTestSuite();
    kernel::testing::InstallDocumentFixture();
    // These rows go in after the document fixture and stay for the whole suite.
    for (const char* sql : kRows) Run(sql);
  }
  void SetUp() override {
    KindDesignTest::SetUp();
    // The trace delete must come first, because its subquery finds the trace rows through the
    // permission rows that the second statement removes.
    for (const char* sql : kReset) Run(sql);
  }

  // A role's committed rows on the fixture's kinds, "kind|status|property|permission" (a
  // missing status or property empty), in kind order.
  static std::string Committed(int32_t role) {
    // The coalesce turns a role without rows into "" and not NULL. PostgreSQL sorts a missing
    // status or property last. So kSource reads 3853 with 57101 (8), then 3853 with no property
    // (1), then no status (3); that is kSourceRows.
    return Run("select coalesce(string_agg(dockind_id || '|' || coalesce(doceventkind_id::text,"
               " '') || '|' || coalesce(docprop_id::text, '') || '|' || permission, ','"
               " order by dockind_id, doceventkind_id, docprop_id), '')"
               " from doc_formz_permissions where dockind_id between 57000 and 57099"
               " and userrole_id = " + std::to_string(role));
  }
  // The committed transfers of a role's row of kTree in 'created', "status|canuser".
  static std::string CommittedTransfers(int32_t role) {
    // Runs the same text that TransfersQuery returns, so the committed rows and the client's
    // pending rows can be compared.
    return Run(TransfersQuery(role));
  }
  static std::string TransfersQuery(int32_t role) {
    // Only the role's row of kTree in status 3853 with no property counts. For kSource that is row
    // 57601, which reads "3854|1,3855|0" after kReset.
    return "select coalesce(string_agg(t.doceventkind_id || '|' || t.canuser, ','"
           " order by t.doceventkind_id), '') from doc_formz_trace t"
           " join doc_formz_permissions p on p.docfpermission_id = t.docfpermission_id"
           " where p.dockind_id = 57001 and p.doceventkind_id = 3853 and p.docprop_id is null"
           " and p.userrole_id = " + std::to_string(role);
  }

  int32_t SetPermissions(int32_t dockind_id, int32_t status, const Variant& property,
                         int32_t role, int32_t permission) {
    // The out value starts at -5, so a call that never writes it fails the comparison. A status of
    // -1 stands for all statuses and is logged as <NULL>.
    int32_t result = -5;
    docformz_->Call<&IDocFormz::DocFPermSetPermissions>(dockind_id, status, property, role,
                                                        permission, result);
    return result;
  }
  int32_t UpdateTransfers(const Variant& list) {
    int32_t res = -5;
    // Always kTree, kSource and 'created': the list replaces that row's transfers as a whole.
    docformz_->Call<&IDocFormz::DocPUpdatePermTransfer>(kTree, kSource, fx::kCreated, list, res);
    return res;
  }
  Rows Transfers(int32_t role, int32_t status, int32_t expected_res = 0) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocPGetPermTransferList>(kTree, role, status, list, res);
    EXPECT_EQ(res, expected_res);
    // The result must match expected_res: -202 marks a status with no transfers, and the list is
    // then left empty.
    return Listed(list);
  }
  // A list's rows; none for a list not filled.
  static Rows Listed(const Variant& list) { return list.IsEmpty() ? Rows{} : TableRows(list); }
};

// Permission 16 over all statuses adds a row for each folder below the kind, however deep (57002,
// 57003, 57005). It skips the kind 57004 that lies between. 17 contains the bit 16 but still
// writes only the kind's row, and so does 16 with one status.
TEST_F(PermissionsTest, AllStatusesWith16ReachEveryFolderBelowTheKindAndNothingElseDoes) {
  struct Case {
    int32_t status, permission;
    std::string rows;
  };
  const Variant none = Variant::Null();
  for (const Case& c : {
           // The folders anywhere below, the kind kInner between them left out.
           Case{-1, 16, "57001|||16,57002|||16,57003|||16,57005|||16"},
           Case{-1, 17, "57001|||17"},
           Case{fx::kCreated, 16, "57001|3853||16"},
       }) {
    EXPECT_EQ(SetPermissions(kTree, c.status, none, kBlank, c.permission), 0) << c.rows;
    EXPECT_EQ(Committed(kBlank), c.rows);
    // Clears kBlank between cases, so each Committed shows only what that case wrote.
    Run("delete from doc_formz_permissions where userrole_id = 57803");
  }
  // One audit row per call, not per row written; the null property reads as "Null".
  EXPECT_EQ(Audit(), Rows(3, "Permissions. Изменение доступа к объекту для поля Null@57001"));

  // A property row with a status writes exactly one row, whatever the permission.
  EXPECT_EQ(SetPermissions(kTree, fx::kSaved, Variant(kProperty), kBlank, 2), 0);
  EXPECT_EQ(Committed(kBlank), "57001|3854|57101|2");
  EXPECT_EQ(Audit().back(), "Permissions. Изменение доступа к объекту для поля 57101@57001");
}

TEST_F(PermissionsTest, ChangesOnANumberedSessionCommitItAndTheMainSessionWithTheAuditRow) {
  int32_t number = -5;
  docformz_->Call<&IDocFormz::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  // Holding numbered session 1 does not keep the change pending: Committed already sees it, with a
  // single audit row.
  EXPECT_EQ(SetPermissions(kTree, fx::kCreated, Variant::Null(), kBlank, 5), 0);
  EXPECT_EQ(Committed(kBlank), "57001|3853||5");
  EXPECT_EQ(Audit(), Rows{"Permissions. Изменение доступа к объекту для поля Null@57001"});

  int32_t result = -5;
  docformz_->Call<&IDocFormz::DocFPermDeleteForRole>(kTree, kBlank, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Committed(kBlank), "");
}

TEST_F(PermissionsTest, APermissionOutsideAByteIsRefusedBeforeAnyDatabaseCall) {
  struct Case {
    int32_t status;
    Variant property;
    int32_t permission;
    std::string line;
  };
  for (const Case& c : {
           Case{-1, Variant::Null(), 300,
                "Error during DocFPermSetPermissions(57001, <NULL>, <NULL>, 57803, 300) :"
                " Значение доступа 300 вне 0..255"},
           Case{fx::kCreated, Variant(kProperty), -1,
                "Error during DocFPermSetPermissions(57001, 3853, 57101, 57803, -1) :"
                " Значение доступа -1 вне 0..255"},
       }) {
    // The range check fails first, with -201 and the protocol line, before any database call; the
    // line shows -1 and the null property as <NULL>.
    EXPECT_EQ(SetPermissions(kTree, c.status, c.property, kBlank, c.permission), -201);
    EXPECT_TRUE(ProtocolHas(c.line)) << c.line;
  }
  // Nothing written, not even pending on the client's session, and no audit row.
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from doc_formz_permissions"
                              " where userrole_id = 57803)"));
  // The refused calls leave no audit row either.
  EXPECT_EQ(Audit(), Rows{});
}

TEST_F(PermissionsTest, ALoopOfParentsBelowTheKindFailsTheFolderWalk) {
  // 57010 and 57011 are each other's parent, so the walk below 57010 never ends on its own.
  Run("insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
      " (904, 57010, 5710, 57011, 'Петля', 'LOOP'), (904, 57011, -5711, 57010, 'Петля 2', 'L2')");
  // The folder walk fails on the loop, the call returns -201 and the protocol holds ORA-01436. No
  // row is committed.
  EXPECT_EQ(SetPermissions(57010, -1, Variant::Null(), kBlank, 16), -201);
  EXPECT_TRUE(ProtocolHas("ORA-01436"));
  EXPECT_EQ(Committed(kBlank), "");
  // The rollback drops whatever the failed call left pending on the client's session. The delete
  // then takes away the loop rows, which kReset does not restore.
  docformz_->Call<&IDocFormz::Rollback>();
  Run("delete from vocabs where value_id in (57010, 57011)");
}

TEST_F(PermissionsTest, PermissionsOfTheRoleNamedSplitIntoKindAndProperties) {
  struct Case {
    int32_t role;
    Rows kind, properties;
  };
  for (const Case& c : {
           // Status | permission (none reads 0); status | property | permission.
           Case{kSource, {"3853|1", "0|3"}, {"3853|57101|8"}},
           Case{kBlank, {}, {}},
       }) {
    Variant doc_perms, prop_perms;
    int32_t result = -5;
    docformz_->Call<&IDocFormz::DocFPermGetPermissions>(kTree, c.role, doc_perms, prop_perms,
                                                        result);
    EXPECT_EQ(result, 0) << c.role;
    EXPECT_EQ(TableRows(doc_perms), c.kind) << c.role;
    EXPECT_EQ(TableRows(prop_perms), c.properties) << c.role;
  }
}

TEST_F(PermissionsTest, RolesAreListedWithTheLowByteOfTheirKindPermission) {
  struct Case {
    int32_t dockind_id, result;
    Rows roles;
  };
  for (const Case& c : {Case{kTree, 0, {"57801|3", "57802|64"}},
                        Case{fx::kWide, 0, {"847|2"}},  // 258
                        Case{kInner, -202, {}}}) {
    Variant roles;
    int32_t result = -5;
    docformz_->Call<&IDocFormz::DocFPermGetRolesList>(c.dockind_id, roles, result);
    EXPECT_EQ(result, c.result) << c.dockind_id;
    EXPECT_EQ(Listed(roles), c.roles) << c.dockind_id;
  }
}

TEST_F(PermissionsTest, DeletingForARoleTakesItsRowsWithTheirTransfers) {
  int32_t result = -5;
  docformz_->Call<&IDocFormz::DocFPermDeleteForRole>(kTree, kTarget, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Committed(kTarget), "");
  // Row 57604's transfer to 3856 goes with it, and kSource's rows stay as they were.
  EXPECT_EQ(Run("select count(*) from doc_formz_trace where docfpermission_id = 57604"), "0");
  EXPECT_EQ(Committed(kSource), kSourceRows);
}

TEST_F(PermissionsTest, CanCreateIsTheLowByteOfTheUsersOwnPermission) {
  struct Case {
    int32_t dockind_id, cancreate;
  };
  // kContract's 7 passes as it is, kWide's 258 becomes 2, and kClosed gives 0, still with res 0.
  for (const Case& c : {Case{fx::kContract, 7}, Case{fx::kWide, 2}, Case{fx::kClosed, 0}}) {
    int32_t cancreate = -5, res = -5;
    docformz_->Call<&IDocFormz::DocFPermCanCreate>(c.dockind_id, cancreate, res);
    EXPECT_EQ(res, 0) << c.dockind_id;
    EXPECT_EQ(cancreate, c.cancreate) << c.dockind_id;
  }
}

TEST_F(PermissionsTest, SimpleStructureListsPropertiesAndTheStatusesThatHoldPermissions) {
  Variant properties, statuses;
  int32_t null_status_id = -5, result = -5;
  docformz_->Call<&IDocFormz::DocFPermGetSimpleStructure>(fx::kContract, properties, statuses,
                                                          null_status_id, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TableRows(properties), (Rows{"31101|Номер", "31102|Приложения"}));
  // Only 'created' holds permissions for kContract, and null_status_id names that same status.
  EXPECT_EQ(TableRows(statuses), (Rows{"3853|created"}));
  EXPECT_EQ(null_status_id, fx::kCreated);
}

TEST_F(PermissionsTest, TransfersAreReadAndReplacedWholeAndAnEmptyListClearsThem) {
  EXPECT_EQ(Transfers(kSource, fx::kCreated), (Rows{"3854|1", "3855|0"}));
  // kSource has no row in 'saved', so the read gives -202 and no rows.
  EXPECT_EQ(Transfers(kSource, fx::kSaved, -202), Rows{});

  EXPECT_EQ(UpdateTransfers(Table({core::akInteger, core::akInteger}, {{3856, 1}, {3855, 1}})),
            0);
  // The old 3854 and 3855 rows are gone; the new rows come back ordered by status, not by the
  // order they were sent.
  EXPECT_EQ(CommittedTransfers(kSource), "3855|1,3856|1");
  // kTarget's transfer hangs on row 57604 and is not touched.
  EXPECT_EQ(CommittedTransfers(kTarget), "3856|1");  // another role's row stays

  EXPECT_EQ(UpdateTransfers(Table({core::akInteger, core::akInteger}, {})), 0);
  EXPECT_EQ(CommittedTransfers(kSource), "");
  // After the empty list the row has no transfers, so the read answers -202.
  EXPECT_EQ(Transfers(kSource, fx::kCreated, -202), Rows{});
}

TEST_F(PermissionsTest, AFailingTransferInsertLeavesTheDeletionAndEarlierRowsPending) {
  // The second row's status does not fit an integer: its insert fails.
  EXPECT_EQ(UpdateTransfers(Table({core::akFloat, core::akInteger}, {{3856.0, 1}, {1e10, 0}})),
            -201);
  EXPECT_TRUE(ProtocolHas(
      "7701. SQL ошибка при изменении списка статусов, возможных для установки : "));
  // On the client's session the delete and the 3856 row are still pending, not rolled back.
  EXPECT_TRUE(Holds("Kernel", "(" + TransfersQuery(kSource) + ") = '3856|1'"));
  // Nothing was committed, so the committed rows are still kReset's.
  EXPECT_EQ(CommittedTransfers(kSource), "3854|1,3855|0");
}

TEST_F(PermissionsTest, CopyMakesTheTargetRolesRowsAndTransfersTheSources) {
  int32_t res = -5;
  docformz_->Call<&IDocFormz::CopyPermissions>(kSource, kTarget, kTree, res);
  EXPECT_EQ(res, 0);
  // kTarget's own row 57604 with permission 64 does not survive: its rows now equal kSource's.
  EXPECT_EQ(Committed(kTarget), Committed(kSource));
  EXPECT_EQ(CommittedTransfers(kTarget), "3854|1,3855|0");

  // Onto itself a role keeps what it has.
  docformz_->Call<&IDocFormz::CopyPermissions>(kSource, kSource, kTree, res);
  EXPECT_EQ(res, 0);
  // Copying a role onto itself leaves both its rows and its transfers as kReset put them.
  EXPECT_EQ(Committed(kSource), kSourceRows);
  EXPECT_EQ(CommittedTransfers(kSource), "3854|1,3855|0");
}

TEST_F(PermissionsTest, CopyFromOrToAnUnknownRoleFailsAndChangesNothing) {
  for (const auto& [source, target] : {std::pair{kSource, 999999}, std::pair{999999, kTarget}}) {
    int32_t res = -5;
    docformz_->Call<&IDocFormz::CopyPermissions>(source, target, kTree, res);
    EXPECT_EQ(res, -201);
    // Row 57604 is still there after each failing copy, so the target's rows were not removed
    // first.
    EXPECT_TRUE(Holds("Kernel", "exists (select 1 from doc_formz_permissions"
                                " where docfpermission_id = 57604)"));
  }
  // The unknown role shows up as ORA-20015 while the foreign field is worked out.
  EXPECT_TRUE(ProtocolHas("784. SQL ошибка при вычислении иностранного поля(frgn) : ORA-20015"));
}

TEST_F(PermissionsTest, AnUnregisteredObjectAnswers202AndWritesNothing) {
  // A second object that has not been registered; every call below must answer -202.
  std::unique_ptr<orb::Stub> stub = server_.NewObject("DocFormz", remote::kDocFormzIid);
  auto& fresh = dynamic_cast<remote::TDocFormzStub&>(*stub);
  Variant a, b;
  int32_t n = 0, out = 0;
  // Each lambda makes one call and then gives back n through the comma operator.
  const std::vector<std::function<int32_t()>> calls = {
      [&] { return fresh.Call<&IDocFormz::DocFPermGetSimpleStructure>(kTree, a, b, out, n), n; },
      [&] { return fresh.Call<&IDocFormz::DocFPermGetPermissions>(kTree, kSource, a, b, n), n; },
      [&] {
        return fresh.Call<&IDocFormz::DocFPermSetPermissions>(kTree, -1, Variant::Null(), kBlank,
                                                              16, n), n;
      },
      [&] { return fresh.Call<&IDocFormz::DocFPermGetRolesList>(kTree, a, n), n; },
      [&] { return fresh.Call<&IDocFormz::DocFPermDeleteForRole>(kTree, kSource, n), n; },
      [&] { return fresh.Call<&IDocFormz::DocFPermCanCreate>(kTree, out, n), n; },
      [&] {
        return fresh.Call<&IDocFormz::DocPGetPermTransferList>(kTree, kSource, 3853, a, n), n;
      },
      [&] {
        return fresh.Call<&IDocFormz::DocPUpdatePermTransfer>(
                   kTree, kSource, 3853, Table({core::akInteger, core::akInteger}, {}), n), n;
      },
      [&] { return fresh.Call<&IDocFormz::CopyPermissions>(kTarget, kSource, kTree, n), n; },
  };
  // The index in the message points to the call that failed.
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), -202) << i;
  // No call of the unregistered object changed kSource's rows or wrote any for kBlank.
  EXPECT_EQ(Committed(kSource), kSourceRows);
  EXPECT_EQ(Committed(kBlank), "");
}

}  // namespace
}  // namespace talvex::docformz
