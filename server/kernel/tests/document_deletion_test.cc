// Deletion of formalized documents, over IIOP against the test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "server/kernel/tests/calc_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
namespace calc = testing::calc;

// Runs deletions against the calc fixture's documents. The suite setup adds a trigger that makes
// one document's deletion fail with a two-line database message.
class DocumentDeletionTest : public testing::CalcDocumentsTest {
 protected:
  // The base setup runs first so the calc rows exist before the trigger is created. The trigger
  // fires only for document 37223, the one the busy-document test deletes.
  static void SetUpTestSuite() {
    CalcDocumentsTest::SetUpTestSuite();
    // A deletion of kBusyDoc fails as the database reports a user's message: the message,
    // then the call stack.
    Run("create or replace function calc_busy_document() returns trigger language plpgsql as $$"
        " begin raise exception using message = 'ORA-20100: Документ занят' || chr(10) ||"
        " 'ORA-06512: at \"DOCUMENTS.DOCF_DELETE\", line 12'; end $$");
    Run("create trigger calc_busy_document before delete on documents_tree for each row"
        " when (old.document_id = 37223) execute function calc_busy_document()");
  }

  // Starts at -5 and "x", so a call that writes neither value fails the checks for 0 and an empty
  // text.
  struct Deleted {
    int32_t res = -5;
    std::string errmess = "x";
  };
  // The arguments are reordered for DocFDeleteDocument: document_id, list, immediate, session_num,
  // errmess, sysuser, res.
  static Deleted Delete(remote::TKernelStub& kernel, int32_t document_id, const Variant& list,
                        char immediate, char sysuser, int32_t session_num = -1) {
    Deleted d;
    kernel.Call<&IKernel::DocFDeleteDocument>(document_id, list, immediate, session_num,
                                              d.errmess, sysuser, d.res);
    return d;
  }
  // Counts through Run, outside the client's transaction, so "0" appears only once a deletion is
  // committed.
  static std::string Exists(int32_t document_id) {
    return Run("select count(*) from documents_tree where document_id = " +
               std::to_string(document_id));
  }
};

TEST_F(DocumentDeletionTest, ListFormDeletesTheListedUnsavedFormalizedDocumentsAndCommits) {
  // Document id 0 selects the list form. The two unsaved documents are deleted, while the saved
  // one and the file document survive.
  const Deleted d = Delete(*kernel_, 0,
                           testing::IdList({calc::kUnsavedCreated, calc::kUnsavedBare,
                                            calc::kSavedDoc, calc::kFileDoc}),
                           0, 0);
  EXPECT_EQ(d.res, 0);
  EXPECT_EQ(d.errmess, "");
  // Read by another session: only a committed deletion shows there.
  EXPECT_EQ(Exists(calc::kUnsavedCreated), "0");
  EXPECT_EQ(Exists(calc::kUnsavedBare), "0");
  EXPECT_EQ(Exists(calc::kSavedDoc), "1");
  EXPECT_EQ(Exists(calc::kFileDoc), "1");
  // kUnlisted is not in the list and must remain.
  EXPECT_EQ(Exists(calc::kUnlisted), "1");
}

TEST_F(DocumentDeletionTest, EmptyListDeletesNothing) {
  const std::string before = Run("select count(*) from documents_tree");
  // An empty id list and a null Variant are both accepted with res 0 and an empty errmess, and the
  // table's row count stays the same.
  for (const Variant& list : {testing::IdList({}), Variant()}) {
    const Deleted d = Delete(*kernel_, 0, list, 0, 0);
    EXPECT_EQ(d.res, 0);
    EXPECT_EQ(d.errmess, "");
  }
  EXPECT_EQ(Run("select count(*) from documents_tree"), before);
}

TEST_F(DocumentDeletionTest, OneDocumentIsDeletedPendingTheClientsCommit) {
  struct Case {
    int32_t document_id;
    char immediate;
    std::string committed;  // what the other session sees after the client's commit
  };
  // With immediate 1, kDropNow's row (37221) is removed. With immediate 0, kDropByStatus's row
  // stays, and after the commit 37222 no longer has a current (history 0) kSaved event.
  for (const Case& c :
       {Case{calc::kDropNow, 1, "select count(*) from documents_tree where document_id = 37221"},
        Case{calc::kDropByStatus, 0,
             "select count(*) from doc_events where document_id = 37222 and history = 0"
             " and doceventkind_id = 3854"}}) {
    const Deleted d = Delete(*kernel_, c.document_id, Variant(), c.immediate, 0);
    EXPECT_EQ(d.res, 0) << c.document_id;
    EXPECT_EQ(d.errmess, "") << c.document_id;
    EXPECT_EQ(Run(c.committed), "1") << c.document_id;  // not yet
    kernel_->Call<&IKernel::Commit>();
    EXPECT_EQ(Run(c.committed), "0") << c.document_id;
    const std::string id = std::to_string(c.document_id);
    EXPECT_TRUE(ProtocolHas(" Удален документ: " + id + " Системный доступ(без проверки прав):"));
    // Run reads user_log_events, so both action rows show only after the Commit.
    EXPECT_EQ(Run("select count(*) from user_log_events where document_id = " + id +
                  " and action_name in ('Удаление документа...', 'Документ удален')"),
              "2");
  }
}

TEST_F(DocumentDeletionTest, UserMessageBeforeTheCallStackIsTheClientsErrorText) {
  // The trigger raises a user line, a newline and a call-stack line. errmess keeps "37223: ", the
  // first line and its newline, and drops the call stack.
  const Deleted d = Delete(*kernel_, calc::kBusyDoc, Variant(), 1, 0);
  EXPECT_EQ(d.res, -201);
  EXPECT_EQ(d.errmess, "37223: ORA-20100: Документ занят\n");
  EXPECT_TRUE(ProtocolHas(
      "794. SQL ошибка при удалении документа DocFDeleteDocument(37223, 1) : ORA-20100"));
}

TEST_F(DocumentDeletionTest, SystemAccessIsHonouredForTheAdministratorsRoleOnly) {
  // The administrators may not delete documents of kLeaf, but may ask for system access.
  EXPECT_EQ(Delete(*kernel_, calc::kLeafDoc, Variant(), 1, 0).errmess,
            "37224: ORA-20013: no permission to delete document 37224\n");
  EXPECT_EQ(Delete(*kernel_, calc::kLeafDoc, Variant(), 1, 1).res, 0);
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Exists(calc::kLeafDoc), "0");

  // A second client is logged in as the operator. Its sysuser 1 is not honoured, so it gets the
  // same permission text, and its own protocol file records the refusal.
  std::unique_ptr<remote::TKernelStub> operator_kernel = server_.NewKernel();
  const testing::Registration r =
      testing::LogIn(*operator_kernel, calc::kOperatorLogin, calc::kOperatorPassword);
  ASSERT_EQ(r.result, 0);
  const Deleted d = Delete(*operator_kernel, calc::kForeignDoc, Variant(), 1, 1);
  EXPECT_EQ(d.res, -201);
  EXPECT_EQ(d.errmess, "37225: ORA-20013: no permission to delete document 37225\n");
  const std::vector<std::string> lines =
      testing::LogLines(testing::ProtocolFile(server_.Db(), r.usernum));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("Системный доступ без проверки прав не разрешен") != std::string::npos;
  }));
  // Committing and disconnecting ends the operator's session; the document is still there
  // afterwards.
  operator_kernel->Call<&IKernel::Commit>();
  operator_kernel->Call<&IKernel::DisconnectUser>();
  EXPECT_EQ(Exists(calc::kForeignDoc), "1");
}

TEST_F(DocumentDeletionTest, DeletionOnANumberedSessionLeavesKernelCurrent) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  // Session 1 comes from DocFGetNumSession, so the row disappears in DocFormz1 but not in Kernel.
  const Deleted d = Delete(*kernel_, calc::kNumberedDoc, Variant(), 1, 0, 1);
  EXPECT_EQ(d.res, 0);
  const std::string gone = "not exists (select 1 from documents_tree where document_id = 37226)";
  EXPECT_TRUE(Holds("DocFormz1", gone));
  EXPECT_FALSE(Holds("Kernel", gone));
  // "Kernel" is current again: the document is still there for the package.
  int32_t status = -5, event_id = -5, res = -5;
  double event_date = -5;
  kernel_->Call<&IKernel::DocFGetLastStatusEvent>(calc::kNumberedDoc, status, event_id,
                                                  event_date, res);
  EXPECT_EQ(res, 0);
}

TEST_F(DocumentDeletionTest, UnregisteredClientIsRefused) {
  // A stub that never logged in is refused with -202, even with sysuser 1, and nothing is deleted.
  std::unique_ptr<remote::TKernelStub> stranger = server_.NewKernel();
  const Deleted d = Delete(*stranger, calc::kSavedDoc, Variant(), 1, 1);
  EXPECT_EQ(d.res, -202);
  EXPECT_EQ(Exists(calc::kSavedDoc), "1");
}

}  // namespace
}  // namespace talvex::kernel
