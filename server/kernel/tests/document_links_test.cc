// Property lists on a numbered session, parent links in document trees, document copies and
// value history, over IIOP against the test server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/kernel/tests/form_fixture.h"
#include "server/kernel/tests/list_text.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::ListColumn;
using testing::TableRows;
using Rows = std::vector<std::string>;
namespace fm = testing::forms;
namespace fx = testing::fixture;

// Fixture for parent-link, copy and history tests; its helpers only build SQL text or wrap one
// kernel call, and every check goes through the fixture's sessions.
class DocumentLinksTest : public testing::FormsTest {
 protected:
  // Builds an SQL condition that is true only when doc_references holds a row with exactly this
  // source, property and target; tests prefix it with "not " to assert that such a row is absent,
  // and pass it to Holds on a named session.
  static std::string Link(int32_t source, int32_t prop, int32_t target) {
    return "exists (select 1 from doc_references where docsource_id = " +
           std::to_string(source) + " and docpropsource_id = " + std::to_string(prop) +
           " and doctarget_id = " + std::to_string(target) + ")";
  }
  // Asks the kernel to link fm::kChild under fm::kParent in a tree of the given kind. rbn -1 works
  // on the main "Kernel" session; a number from DocFGetNumSession works on "DocFormz<number>".
  // rcode starts at -5, so a call that never sets it cannot pass as 0.
  int32_t LinkUnderParent(int32_t kind, int32_t rbn = -1) {
    int32_t rcode = -5;
    kernel_->Call<&IKernel::InsertParentLink>(kind, fm::kChild, fm::kParent, rbn, rcode);
    return rcode;
  }
  // Builds an INSERT of one doc_references row; tests run it through Exec on a session, where it
  // stays pending until that session commits or rolls back.
  std::string Insert(int32_t source, int32_t prop, int32_t target) {
    return "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values (" +
           std::to_string(source) + ", " + std::to_string(prop) + ", " + std::to_string(target) +
           ")";
  }
};

// The property list of a document with no status must equal the list of the created document, on
// both the main session and a numbered one.
TEST_F(DocumentLinksTest, PropertiesOfADocumentWithoutStatusAreThoseOfCreated) {
  const auto list = [&](int32_t document_id, int32_t rbn) {
    Variant out;
    int32_t result = -5;
    kernel_->Call<&IKernel::DocFGetPropertiesRbnList>(fx::kContract, document_id, rbn, out,
                                                      result);
    EXPECT_EQ(result, 0);
    return TableRows(out);
  };
  // The created document's list is the reference; it must be non-empty, or the equality checks
  // below would pass on two empty answers.
  const Rows created = list(fx::kDoc, -1);
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(list(fx::kStatuslessDoc, -1), created);
  int32_t number = 0;
  // The session number returned here is passed as rbn, so the next list is read on that numbered
  // session.
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  EXPECT_EQ(list(fx::kStatuslessDoc, number), created);
  // Back on the main session: a statement of the kernel runs on "Kernel" again.
  ASSERT_EQ(Exec("Kernel", Insert(48990, 48990, 48990)), 0);
  // DocPGetSQLdata runs its select through the client's kernel while the inserted row is still
  // pending on "Kernel"; only the result code is checked.
  Variant rows;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocPGetSQLdata>(
      "select doctarget_id, 'k' from doc_references where docsource_id = 48990", rows, res);
  EXPECT_EQ(res, 0);
  // Drops the pending row inserted on "Kernel", so later tests do not see it.
  kernel_->Call<&IKernel::Rollback>();
}

TEST_F(DocumentLinksTest, ParentLinkFollowsTheTreeKindAndReplacesEarlierLinks) {
  // Tree kind 2: the child points to its parent; the pair's reverse link and any link to the
  // parent go.
  ASSERT_EQ(Exec("Kernel", Insert(fm::kParent, fm::kUpLink, fm::kChild)), 0);
  // A second link into the parent over the same property; the call must remove it.
  ASSERT_EQ(Exec("Kernel", Insert(48299, fm::kUpLink, fm::kParent)), 0);
  EXPECT_EQ(LinkUnderParent(fm::kUpTree), 0);
  EXPECT_TRUE(Holds("Kernel", Link(fm::kChild, fm::kUpLink, fm::kParent)));
  EXPECT_TRUE(Holds("Kernel", "not " + Link(fm::kParent, fm::kUpLink, fm::kChild)));
  EXPECT_TRUE(Holds("Kernel", "not " + Link(48299, fm::kUpLink, fm::kParent)));
  // The protocol records the link's creation.
  EXPECT_TRUE(ProtocolHas("Ссылка создана 48205"));

  // Tree kind 1: the parent points to the child.
  ASSERT_EQ(Exec("Kernel", Insert(fm::kChild, fm::kDownLink, fm::kParent)), 0);
  ASSERT_EQ(Exec("Kernel", Insert(48299, fm::kDownLink, fm::kChild)), 0);
  EXPECT_EQ(LinkUnderParent(fm::kDownTree), 0);
  EXPECT_TRUE(Holds("Kernel", Link(fm::kParent, fm::kDownLink, fm::kChild)));
  EXPECT_TRUE(Holds("Kernel", "not " + Link(fm::kChild, fm::kDownLink, fm::kParent)));
  EXPECT_TRUE(Holds("Kernel", "not " + Link(48299, fm::kDownLink, fm::kChild)));

  // Several tree references: the one of tree kind 1 links, from the parent.
  EXPECT_EQ(LinkUnderParent(fm::kTwoTrees), 0);
  EXPECT_TRUE(Holds("Kernel", Link(fm::kParent, fm::kTwoTreesDown, fm::kChild)));
  EXPECT_TRUE(Holds("Kernel", "not " + Link(fm::kChild, fm::kTwoTreesUp, fm::kParent)));

  // Run uses the test's own connection, which sees only committed rows; 0 shows that the links are
  // still pending on the client's session.
  EXPECT_EQ(Run("select count(*) from doc_references where docsource_id in (48205, 48206)"),
            "0");  // nothing committed
  // Discards the inserted rows and the links made above.
  kernel_->Call<&IKernel::Rollback>();
}

// The link is the first change of the client's transaction: it waits for the client's commit
// and a rollback takes it back.
TEST_F(DocumentLinksTest, ParentLinkAloneWaitsForTheClientsCommit) {
  // Empties the client's transaction, so the link is its first change.
  kernel_->Call<&IKernel::Rollback>();
  EXPECT_EQ(LinkUnderParent(fm::kUpTree), 0);
  EXPECT_TRUE(Holds("Kernel", Link(fm::kChild, fm::kUpLink, fm::kParent)));
  // The test's own connection sees only committed rows: 0 here means the link waits for the
  // client's commit.
  EXPECT_EQ(Run("select count(*) from doc_references where docsource_id = " +
                std::to_string(fm::kChild) + " and doctarget_id = " + std::to_string(fm::kParent)),
            "0");
  kernel_->Call<&IKernel::Rollback>();
  EXPECT_TRUE(Holds("Kernel", "not " + Link(fm::kChild, fm::kUpLink, fm::kParent)));
}

TEST_F(DocumentLinksTest, ParentLinkOnANumberedSessionStaysThere) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  // Passing the session number makes the kernel write the link on "DocFormz<number>" and not on
  // "Kernel".
  EXPECT_EQ(LinkUnderParent(fm::kUpTree, number), 0);
  const std::string purpose = "DocFormz" + std::to_string(number);
  EXPECT_TRUE(Holds(purpose, Link(fm::kChild, fm::kUpLink, fm::kParent)));
  EXPECT_TRUE(Holds("Kernel", "not " + Link(fm::kChild, fm::kUpLink, fm::kParent)));
  // Discards the pending link on the numbered session.
  Exec(purpose, "rollback");
}

TEST_F(DocumentLinksTest, FailedParentLinkRollsTheMainSessionBack) {
  // A pending row on the main session; whether it survives shows whether the failure rolled that
  // session back.
  ASSERT_EQ(Exec("Kernel", Insert(48298, fm::kUpLink, 48298)), 0);
  EXPECT_EQ(LinkUnderParent(fm::kNoTree), -201);  // no tree reference at all
  EXPECT_TRUE(ProtocolHas("775. SQL ошибка при добавлении документа в дерево документов : "));
  // The pending row is gone, so the failed call rolled back the whole main session, including
  // changes it did not make.
  EXPECT_TRUE(Holds("Kernel", "not " + Link(48298, fm::kUpLink, 48298)));
}

TEST_F(DocumentLinksTest, CopyTakesEveryValueAndReferenceOnTheSessionNamed) {
  // Copies fm::kSource on session rbn and returns the new document id as text, ready to splice
  // into SQL.
  const auto copy = [&](int32_t rbn) {
    int32_t new_doc_id = -5, rcode = -5;
    kernel_->Call<&IKernel::DocfCreateCopy>(fm::kSource, rbn, new_doc_id, rcode);
    EXPECT_EQ(rcode, 0);
    return std::to_string(new_doc_id);
  };
  // SQL condition for a complete copy: three properties, three outgoing references, and a
  // description joined with its kind id that must read exactly 'Исходный48001'.
  const auto whole = [](const std::string& id) {
    return "(select count(*) from doc_properties where document_id = " + id + ") = 3 and" +
           " (select count(*) from doc_references where docsource_id = " + id + ") = 3 and" +
           " (select doc_descr || dockind_id from documents_tree where document_id = " + id +
           ") = 'Исходный48001'";
  };
  const std::string on_main = copy(-1);
  EXPECT_TRUE(Holds("Kernel", whole(on_main)));
  // The copy is visible on "Kernel" but not committed.
  EXPECT_EQ(Run("select count(*) from documents_tree where document_id = " + on_main), "0");

  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  const std::string purpose = "DocFormz" + std::to_string(number);
  // Twice: each call has its own query.
  for (int i = 0; i < 2; ++i) {
    // Each copy is pending on the numbered session and invisible from "Kernel".
    const std::string on_numbered = copy(number);
    EXPECT_TRUE(Holds(purpose, whole(on_numbered)));
    EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from documents_tree where document_id = " +
                                    on_numbered + ")"));
  }
  // Rolls back both sessions so none of the copies remain.
  Exec(purpose, "rollback");
  kernel_->Call<&IKernel::Rollback>();

  int32_t new_doc_id = -5, rcode = -5;
  // An unknown source document makes the copy fail with -201 and a protocol line.
  kernel_->Call<&IKernel::DocfCreateCopy>(48999, -1, new_doc_id, rcode);
  EXPECT_EQ(rcode, -201);
  EXPECT_TRUE(ProtocolHas("Ошибка при создании копии документа : "));
}

TEST_F(DocumentLinksTest, HistoryShowsEachSaveWithItsValueAndUser) {
  // Each save is committed at once, so every save becomes its own history entry.
  const auto save = [&](const std::string& sql) {
    ASSERT_EQ(Exec("Kernel", sql), 0);
    kernel_->Call<&IKernel::Commit>();
  };
  save("insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value)"
       " values (48207, 48105, 0, 0, 'v1')");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // history keeps seconds
  save("update doc_properties set doc_prop_value = 'v2' where document_id = 48207");
  save(Insert(48207, fm::kAnnex, fm::kReconcile));

  Variant list;
  int32_t rcode = -5;
  // Column 1 holds the user, column 2 the property name and column 3 the value, one row per save
  // in save order; the reference shows its target's name.
  kernel_->Call<&IKernel::GetDocHist>(48207, list, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(ListColumn(list, 2), (Rows{"Заголовок", "Заголовок", "Приложения"}));
  EXPECT_EQ(ListColumn(list, 3), (Rows{"v1", "v2", "Акт сверки"}));
  for (const std::string& fio : ListColumn(list, 1)) EXPECT_FALSE(fio.empty());

  // The per-property history for kTitle holds only the two value saves, not the reference.
  kernel_->Call<&IKernel::GetDocPropHist>(48207, fm::kTitle, list, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(ListColumn(list, 2), (Rows{"v1", "v2"}));
}

}  // namespace
}  // namespace talvex::kernel
