// Creating formalized documents and setting their statuses, over IIOP against the test
// server. Nothing here commits: what a test made stays in its client's transaction unless
// the test commits it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/document_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
namespace fx = testing::fixture;

// The helpers read state in two ways. Holds looks through the client's own sessions and sees
// pending changes. Run sees only what has been committed. Comparing the two lets a test tell a
// pending change from a committed one.
class DocumentCreationTest : public testing::DocumentsTest {
 protected:
  // A committed document of a kind, without events.
  static int32_t NewDocument(int32_t dockind_id) {
    // Inserts the row directly and commits it outside the client's transaction, without any
    // doc_events row. In the client's session its status therefore reads as null, and
    // DocFGetStatus answers 0. The id comes from the returning clause.
    return std::stoi(Run("insert into documents_tree (parent, doc_kind, doc_name, dockind_id)"
                         " values (0, 0, '/\\', " + std::to_string(dockind_id) +
                         ") returning document_id"));
  }
  // Whether `condition` holds on the client's session `purpose` (it fails the statement else).
  bool Holds(const std::string& purpose, const std::string& condition) {
    // A false condition makes the divisor 0, so the statement fails and Exec returns -1 instead of
    // 0. For example, if the status is 3854, the condition "= 3853" gives 1 / 0 and Holds returns
    // false. The condition is spliced into the SQL unquoted.
    return Exec(purpose, "select 1 / (case when " + condition + " then 1 else 0 end)") == 0;
  }
  static std::string StatusOf(int32_t document_id) {
    // Returns an SQL expression, not a value; Holds splices it into a condition and evaluates it
    // in whichever session it names.
    return "documents.docf_current_status(" + std::to_string(document_id) + ")";
  }
  int32_t SetStatus(int32_t document_id, int32_t status, std::string& err,
                    int32_t session_num = -1) {
    // Starts at -5, so a call that never writes res fails every expectation of 0 or -201.
    int32_t res = -5;
    // A session_num of -1 runs the change on the Kernel session, and 1 runs it on DocFormz1, as
    // the numbered-session test checks.
    kernel_->Call<&IKernel::DocFSetStatus>(document_id, status, err, document_id, char{0},
                                           session_num, res);
    return res;
  }
};

TEST_F(DocumentCreationTest, NewDocumentIsCreatedAndPendingUntilTheClientCommits) {
  int32_t document_id = 0, status_id = 0, res = -5;
  // With no parent (0, 0) and session -1, the document is made on the Kernel session, pending in
  // the client's transaction.
  kernel_->Call<&IKernel::DocFInsertDocument>(fx::kSimple, document_id, -1, 0, 0, status_id, res);
  EXPECT_EQ(res, 0);
  ASSERT_GT(document_id, 0);
  EXPECT_EQ(status_id, fx::kCreated);
  const std::string id = std::to_string(document_id);
  EXPECT_TRUE(Holds("Kernel", StatusOf(document_id) + " = 3853"));
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from doc_references where doctarget_id = " +
                                  id + ")"));
  // Run counts 0 rows here; only the Commit below publishes the row and its two log events.
  EXPECT_EQ(Run("select count(*) from documents_tree where document_id = " + id), "0");
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Run("select doc_name || ' ' || dockind_id from documents_tree where document_id = " +
                id),
            "/\\ 31008");
  EXPECT_EQ(Run("select count(*) from user_log_events where document_id = " + id +
                " and action_name in ('Документ создан', 'Установлен статус документа')"),
            "2");
  EXPECT_TRUE(ProtocolHas("Документ создан " + id));
}

TEST_F(DocumentCreationTest, ParentGetsALinkToTheNewDocument) {
  int32_t document_id = 0, status_id = 0, res = -5;
  // Parent kDoc through property kP2 must yield a doc_references row from 31201 to the new id,
  // keyed by 31102.
  kernel_->Call<&IKernel::DocFInsertDocument>(fx::kAct, document_id, -1, fx::kDoc, fx::kP2,
                                              status_id, res);
  EXPECT_EQ(res, 0);
  const std::string id = std::to_string(document_id);
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from doc_references where docsource_id = 31201"
                              " and docpropsource_id = 31102 and doctarget_id = " + id + ")"));
  EXPECT_TRUE(ProtocolHas("Создана связь с документом 31201-->" + id));
  kernel_->Call<&IKernel::Rollback>();  // the navigator's fixture keeps its references
}

TEST_F(DocumentCreationTest, NumberedSessionHoldsTheNewDocumentAlone) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  int32_t document_id = 0, status_id = 0, res = -5;
  // DocFGetNumSession handed out number 1, whose session purpose is DocFormz1. Passing 1 puts the
  // document there, so Kernel cannot see the row and the status expression is null.
  kernel_->Call<&IKernel::DocFInsertDocument>(fx::kSimple, document_id, 1, 0, 0, status_id, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(Holds("DocFormz1", StatusOf(document_id) + " = 3853"));
  EXPECT_TRUE(Holds("Kernel", StatusOf(document_id) + " is null"));
}

TEST_F(DocumentCreationTest, FailedStatusStepAnswersItsFailureWithTheNewDocument) {
  // The fault row is keyed on kWide's kind id, 31009, so the trigger on doc_events fails the new
  // document's created event. The protocol line ends with the text between the asterisks.
  Run("insert into kernel_status_faults (dockind_id, message) values"
      " (31009, 'ORA-20001: Статус *нельзя* дать')");
  int32_t document_id = 0, status_id = 0, res = -5;
  kernel_->Call<&IKernel::DocFInsertDocument>(fx::kWide, document_id, -1, 0, 0, status_id, res);
  // Deleted before any ASSERT can return early, so this row cannot fail status events in later
  // tests.
  Run("delete from kernel_status_faults");
  // A valid id, with status_id still kCreated, alongside -201 shows that the document row was made
  // before the status step failed.
  EXPECT_EQ(res, -201);
  ASSERT_GT(document_id, 0);
  EXPECT_EQ(status_id, fx::kCreated);
  // Nothing was rolled back: the document is there, without its status.
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from documents_tree where document_id = " +
                                  std::to_string(document_id) + ")"));
  EXPECT_TRUE(Holds("Kernel", StatusOf(document_id) + " is null"));
  EXPECT_TRUE(ProtocolHas("775. SQL ошибка при добавлении документа в дерево документов"
                          "(установка статуса \"создан\") : нельзя"));
}

TEST_F(DocumentCreationTest, StatusBelowZeroIsRefusedWithTheSystemText) {
  // The log size taken before the call limits the search to lines this call wrote.
  const std::size_t log_from = server_.LogSize();
  std::string err;
  // A status of -1 is refused with a fixed text in err, not with a database message.
  EXPECT_EQ(SetStatus(fx::kDoc, -1, err), -201);
  EXPECT_EQ(err, "Системная ошибка при смене статуса");
  EXPECT_TRUE(testing::HasLine(server_.Log(log_from), '?',
                               "783. SQL ошибка при установке статуса формализованного документа"
                               "(неверный идентификатор статуса)!"));
  EXPECT_TRUE(ProtocolHas("Статус установлен"));
}

TEST_F(DocumentCreationTest, FailedStatusChangeAnswersTheTextBetweenAsterisks) {
  struct Case {
    const char* message;
    const char* err;
    bool whole;  // else err is its beginning: the database's call stack follows the message
  };
  // Three shapes of message. Text between two asterisks is answered whole. A single asterisk
  // answers what follows it, with the call stack after it, so only a prefix is checked. No
  // asterisk answers the message from its start.
  for (const Case& c : {Case{"ORA-20001: Ошибка *Статус закрыт* подробно", "Статус закрыт", true},
                        Case{"ORA-20001: Нет прав*на смену", "на смену", false},
                        Case{"ORA-20001: Без звёздочек", "ORA-20001: Без звёздочек", false}}) {
    // Each case gets a fresh document, so its fault row, keyed on that id, fails only this case's
    // status change. Earlier cases' rows stay, but they match other documents.
    const int32_t document_id = NewDocument(fx::kSimple);
    Run("insert into kernel_status_faults (document_id, message) values (" +
        std::to_string(document_id) + ", '" + c.message + "')");
    const std::size_t log_from = server_.LogSize();
    std::string err;
    EXPECT_EQ(SetStatus(document_id, fx::kSaved, err), -201) << c.message;
    EXPECT_TRUE(c.whole ? err == c.err : err.starts_with(c.err)) << c.message << " gave " << err;
    // The log and the protocol get the full message after a fixed prefix, whatever part reached
    // the client.
    const std::string line =
        std::string("783. SQL ошибка при установке статуса формализованного документа : ") +
        c.message;
    EXPECT_TRUE(testing::HasMessage(server_.Log(log_from), '?', line)) << c.message;
    EXPECT_TRUE(ProtocolHas(line)) << c.message;
  }
  Run("delete from kernel_status_faults");
}

TEST_F(DocumentCreationTest, StatusChangeWritesTheEventAndItsAuditRow) {
  const int32_t document_id = NewDocument(fx::kSimple);
  // err starts non-empty so the test can see the successful call clear it.
  std::string err = "x";
  EXPECT_EQ(SetStatus(document_id, fx::kSaved, err), 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(Holds("Kernel", StatusOf(document_id) + " = 3854"));
  kernel_->Call<&IKernel::Commit>();
  const std::string id = std::to_string(document_id);
  // object_name records the new status as doceventkind_id=3854 (kSaved); Run sees it only after
  // the Commit.
  EXPECT_EQ(Run("select object_name from user_log_events where document_id = " + id +
                " and action_name = 'Установлен статус документа'"),
            "doceventkind_id=3854");
  EXPECT_TRUE(ProtocolHas("Установлен статус документа " + id + " doceventkind_id=3854"));
  EXPECT_TRUE(ProtocolHas("Start Установка статуса ..."));
}

TEST_F(DocumentCreationTest, StatusChangeOnANumberedSessionIsPendingThereOnly) {
  const int32_t document_id = NewDocument(fx::kSimple);
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  std::string err;
  // The status event goes to DocFormz1. NewDocument committed the document itself, so Kernel sees
  // the row but no status.
  EXPECT_EQ(SetStatus(document_id, fx::kSaved, err, 1), 0);
  EXPECT_TRUE(Holds("DocFormz1", StatusOf(document_id) + " = 3854"));
  EXPECT_TRUE(Holds("Kernel", StatusOf(document_id) + " is null"));
  // "Kernel" is current again: the status read there does not see the change.
  int32_t status_id = -5, res = -5;
  // For a document with no event in the session it reads, DocFGetStatus answers status 0 with res
  // 0.
  kernel_->Call<&IKernel::DocFGetStatus>(document_id, status_id, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(status_id, 0);
}

}  // namespace
}  // namespace talvex::kernel
