// A formalized document's status and the statuses its user may give it, over IIOP against
// the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/document_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
namespace fx = testing::fixture;

// Replaces the stored procedure that DocFGetStatus reaches with a wrapper that can fail once on
// demand and otherwise calls the renamed original.
class DocumentStatusTest : public testing::DocumentsTest {
 protected:
  // Runs once per suite, after the base setup has built the schema. The sequence starts at 100, so
  // nextval never returns 1 until a test resets it.
  static void SetUpTestSuite() {
    DocumentsTest::SetUpTestSuite();
    // DOCF_GET_STATUS loses the package state on demand: armed by setting the next value of
    // kernel_status_fault to 1.
    for (const char* sql : {
             "alter procedure documents.docf_get_status rename to docf_get_status_unfaulted",
             "create sequence kernel_status_fault start 100",
             "create procedure documents.docf_get_status(document_id$ numeric,"
             " out docevent_id$ numeric, out \"return\" numeric) language plpgsql as $$ begin"
             " if nextval('kernel_status_fault') = 1 then"
             "   raise exception 'ORA-04068: existing state of packages has been discarded';"
             " end if;"
             " call documents.docf_get_status_unfaulted(document_id$, docevent_id$, \"return\");"
             " end $$",
         }) {
      // Run uses the test's own connection, so the replacement holds for every session of the
      // server.
      Run(sql);
    }
  }
};

TEST_F(DocumentStatusTest, StatusIsTheKindOfTheNewestCurrentEvent) {
  struct Case {
    int32_t document_id, status_id;
  };
  // Document -7 does not exist; like a document without events, it answers 0 as its status with
  // result 0.
  for (const Case& c : {Case{fx::kDoc, fx::kCreated},
                        Case{fx::kNamelessAct, fx::kSaved},  // its 'created' is history
                        Case{fx::kDeletedAct, fx::kDeleted},
                        Case{fx::kBareDoc, 0},  // no event: NULL reads as 0
                        Case{-7, 0}}) {
    int32_t status_id = -5, res = -5;
    kernel_->Call<&IKernel::DocFGetStatus>(c.document_id, status_id, res);
    EXPECT_EQ(res, 0) << c.document_id;
    EXPECT_EQ(status_id, c.status_id) << c.document_id;
  }
}

TEST_F(DocumentStatusTest, StatusListHoldsTheStatusesReachableFromTheCurrentOne) {
  Variant list;
  int32_t res = -5;
  // From created the list holds saved and deleted, one row each: id, code, name and two flags.
  kernel_->Call<&IKernel::DocFGetStatusList>(fx::kDoc, fx::kContract, fx::kCreated, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list),
            (std::vector<std::string>{"3854|saved|Сохранен|1|0", "3855|deleted|Удален|0|0"}));
}

TEST_F(DocumentStatusTest, StatusListWithoutStatusesAnswersNotFoundAndNoList) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFGetStatusList>(fx::kDoc, fx::kContract, fx::kSaved, list, res);
  // From saved no status is reachable: the answer is -202 and the list stays empty.
  EXPECT_EQ(res, -202);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(DocumentStatusTest, LostPackageStateIsRefreshedAndTheUserRegisteredAgain) {
  // With is_called false the next nextval returns 1, and the one after returns 2, so exactly one
  // call fails.
  Run("select setval('kernel_status_fault', 1, false)");
  int32_t status_id = -5, res = -5;
  kernel_->Call<&IKernel::DocFGetStatus>(fx::kDoc, status_id, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("782. SQL ошибка при получении текущего статуса документа : ORA-04068"));
  // No protocol line says that the packages could not be refreshed.
  EXPECT_FALSE(ProtocolHas("Нет возможности обновить пакеты"));
  // The client's user is registered again on "Kernel", so the function answers without error.
  EXPECT_EQ(Exec("Kernel", "select documents.registered_user_id()"), 0);
  // The fault fired only once, so the same call now succeeds.
  kernel_->Call<&IKernel::DocFGetStatus>(fx::kDoc, status_id, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(status_id, fx::kCreated);
}

TEST_F(DocumentStatusTest, UnregisteredClientIsRefused) {
  // An unregistered kernel gets -202 from both status calls.
  std::unique_ptr<remote::TKernelStub> stranger = server_.NewKernel();
  int32_t status_id = 0, res = 0;
  stranger->Call<&IKernel::DocFGetStatus>(fx::kDoc, status_id, res);
  EXPECT_EQ(res, -202);
  Variant list;
  stranger->Call<&IKernel::DocFGetStatusList>(fx::kDoc, fx::kContract, fx::kCreated, list, res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
