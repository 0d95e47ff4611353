// Editing vocabularies as a registered client, over IIOP against the test server.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/query.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::IKernelControl;
using testing::KernelServer;
using testing::LogIn;

class VocabularyEditsTest : public testing::LoggedInTest {
 protected:
  // Vocabulary 960 is created once for the suite. Its entries are reset before every test.
  static void SetUpTestSuite() {
    Run("insert into vocab_vocabs (vocab_id, vocab_name) values (960, 'Edits')");
  }

  // Replaces the entries with codes 1 and 2 before logging in, so each test starts from
  // "1:Один,2:Два".
  void SetUp() override {
    Run("delete from vocabs where vocab_id = 960");
    Run("insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
        " (960, 9401, 1, 0, 'Один', 'ONE'), (960, 9402, 2, 0, 'Два', 'TWO')");
    LoggedInTest::SetUp();
  }

  // The committed entries of 'Edits' as "code:name" ordered by value id.
  static std::string Entries() {
    // Reads through the fixture's own connection, so only committed entries show. An empty
    // vocabulary gives "" because of coalesce.
    return Run("select coalesce(string_agg(code || ':' || coalesce(name, ''), ',' order by"
               " value_id), '') from vocabs where vocab_id = 960");
  }
  // A statement on the client's session `purpose`, not committed: 0, or -1 with the error.
  int32_t Exec(const std::string& purpose, const std::string& sql, std::string* error = nullptr) {
    std::string text;
    int32_t result = -5;
    server_.Control().Call<&IKernelControl::Exec>(usernum_, purpose, sql, text, result);
    if (error != nullptr) *error = text;
    return result;
  }
  // Imports at the top level (parent code 0), with the value "V" followed by the name.
  int32_t Import(int32_t code, const std::string& name, int32_t regime) {
    int32_t rcode = -5;
    kernel_->Call<&IKernel::vocInsertValueData>("Edits", 0, code, "V" + name, name, regime, 0,
                                                rcode);
    return rcode;
  }

};

TEST_F(VocabularyEditsTest, InsertUpdateAndExchangeCommitAndAreAudited) {
  int32_t code = 0, value_id = 0, res = -5;
  // The lower-case name still finds the vocabulary. The new entry has no name and is committed at
  // once.
  kernel_->Call<&IKernel::vocInsertValue>("edits", 0, code, value_id, res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(code, 3);  // the next code of the vocabulary
  EXPECT_GE(value_id, 10000);
  EXPECT_EQ(Entries(), "1:Один,2:Два,3:");

  // The code is sent as the string "7" inside a Variant, together with the new name and value.
  kernel_->Call<&IKernel::vocUpdateValue>("Edits", Variant(std::string("7")), value_id, 0, 1,
                                          "Семь", "SEVEN", res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(Entries(), "1:Один,2:Два,7:Семь");

  // Codes 1 and 7 swap entries, and the entries keep their names.
  kernel_->Call<&IKernel::vocExchangeValue>("Edits", 1, 7, res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(Entries(), "7:Один,2:Два,1:Семь");

  // A code without an entry fails the whole swap.
  kernel_->Call<&IKernel::vocExchangeValue>("Edits", 2, 99, res);
  EXPECT_EQ(res, -201);
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Entries(), "7:Один,2:Два,1:Семь");

  // The audit records keep the vocabulary name as the client spelled it: "edits" for the insert
  // and "Edits" for the update.
  const std::string id = std::to_string(value_id);
  EXPECT_EQ(Run("select count(*) from user_log_events where object_name = 'edits'"
                " and action_name = 'Vocabs. Добавлен новый код " + id + "'"),
            "1");
  EXPECT_EQ(Run("select count(*) from user_log_events where object_name = 'Edits'"
                " and action_name = 'Vocabs. Изменен код " + id + "'"),
            "1");
}

TEST_F(VocabularyEditsTest, DeleteLeavesTheSessionActingForTheClient) {
  int32_t res = -5;
  kernel_->Call<&IKernel::vocDeleteValue>("Edits", 9401, res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(Entries(), "2:Два");
  std::string error;
  // After the deletion, the client's "Kernel" session still reports registered user 1002.
  EXPECT_EQ(Exec("Kernel",
                 "do $$ begin if documents.registered_user_id() <> 1002 then"
                 " raise exception 'acting as %', documents.registered_user_id(); end if; end $$",
                 &error),
            0)
      << error;
}

TEST_F(VocabularyEditsTest, ImportRegimesAndEmptyWaitForTheClientsCommit) {
  struct Case {
    int32_t regime;
    const char* entries;  // after importing code 1 again, committed
  };
  // Re-importing code 1: regimes 0 and 3 add a second code-1 entry, regime 1 replaces the old one,
  // and regime 2 leaves it in place.
  for (const Case& c : {Case{0, "1:Один,2:Два,1:Новый"}, Case{1, "2:Два,1:Новый"},
                        Case{2, "1:Один,2:Два"}, Case{3, "1:Один,2:Два,1:Новый"}}) {
    // Recreates both fixture entries and registers again before each case.
    TearDown();
    SetUp();  // the fixture's two entries again, on a fresh registration
    EXPECT_EQ(Import(1, "Новый", c.regime), 0) << c.regime;
    EXPECT_EQ(Entries(), "1:Один,2:Два") << c.regime;  // not yet committed
    kernel_->Call<&IKernel::Commit>();
    EXPECT_EQ(Entries(), c.entries) << c.regime;
  }

  TearDown();
  SetUp();
  int32_t rcode = -5;
  // vocEmpty removes the entries, but they stay visible until the client commits.
  kernel_->Call<&IKernel::vocEmpty>("Edits", rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(Entries(), "1:Один,2:Два");
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Entries(), "");
}

TEST_F(VocabularyEditsTest, ImportedEntryHangsBelowTheEntryOfItsParentCode) {
  int32_t rcode = -5;
  // Parent code 2 resolves to the value id of that entry, 9402.
  kernel_->Call<&IKernel::vocInsertValueData>("Edits", 2, 5, "V", "Дочь", 0, 0, rcode);
  ASSERT_EQ(rcode, 0);
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Run("select parent from vocabs where vocab_id = 960 and code = 5"), "9402");
}

TEST_F(VocabularyEditsTest, EditsAfterANumberedSessionCommitThere) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  // Uncommitted work of the client's "Kernel" session stays uncommitted.
  ASSERT_EQ(Exec("Kernel", "update vocabs set name = 'Кернел' where value_id = 9402"), 0);
  int32_t code = 0, value_id = 0, res = -5;
  // Once a numbered session is in use, the insert is committed there at once, and a later Rollback
  // does not undo it.
  kernel_->Call<&IKernel::vocInsertValue>("Edits", 0, code, value_id, res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(Entries(), "1:Один,2:Два,3:");
  kernel_->Call<&IKernel::Rollback>();
  EXPECT_EQ(Entries(), "1:Один,2:Два,3:");
}

TEST_F(VocabularyEditsTest, APluginWithoutPackagesIsRefusedWhatNeedsThem) {
  std::unique_ptr<remote::TKernelStub> plugin = server_.NewKernel();
  int32_t rcode = -5;
  // The second stub registers as user 1002 on the client's usernum.
  plugin->Call<&IKernel::RegisterUserL>(1002, usernum_, 0, rcode);
  ASSERT_EQ(rcode, 0);
  int32_t res = -5;
  // The deletion is refused with -201. Both masked displays answer -1.
  plugin->Call<&IKernel::vocDeleteValue>("Edits", 9401, res);
  EXPECT_EQ(res, -201);
  std::string display = "x";
  plugin->Call<&IKernel::vocGetMaskedDisplayValue>(1, 0, "Edits", 1, display, res);
  EXPECT_EQ(res, -1);
  plugin->Call<&IKernel::GetResTreeMaskedDisplayValue>("A", "", 1, display, res);
  EXPECT_EQ(res, -1);
  // The object is alive and the deletion never ran.
  plugin->Call<&IKernel::vocGetDisplayValue>("Edits", 1, 0, display, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(display, "ONE");
  kernel_->Call<&IKernel::Rollback>();
  // After the rollback, entry 9401 is still there, which shows that the deletion never ran.
  EXPECT_EQ(Entries(), "1:Один,2:Два");
}

}  // namespace
}  // namespace talvex::kernel
