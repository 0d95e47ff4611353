// The document forms object's formalized documents: creation, the link from the ordinary
// document, deletion, the card, the history, Method1 and the refusal before registration, over
// IIOP against the test server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/tests/formalized_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::IdList;
using kernel::testing::TableRows;
using remote::IDocFormz;
namespace calc = kernel::testing::calc;
namespace fx = kernel::testing::fixture;

// Documents of this kind cannot be written (a trigger of the suite).
constexpr int32_t kRefusedKind = 37998;

// Adds to the formalized-documents fixture a suite trigger that refuses new documents of
// kRefusedKind. It also has wrappers that return the object's outputs together with row checks
// made through Run or a chosen client session.
class DocumentsTest : public testing::FormalizedDocumentsTest {
 protected:
  static void SetUpTestSuite() {
    FormalizedDocumentsTest::SetUpTestSuite();
    static std::once_flag once;
    std::call_once(once, [] {
      Run("create function docformz_refused_kind() returns trigger language plpgsql as $$"
          " begin raise exception 'ORA-20002: вид закрыт'; end $$");
      // The trigger fires before the insert into documents_tree, so DocFInsertDocument of kind
      // 37998 fails at that insert with ORA-20002.
      Run("create trigger docformz_refused_kind before insert on documents_tree for each row"
          " when (new.dockind_id = 37998) execute function docformz_refused_kind()");
    });
  }

  struct Inserted {
    // Both start at -5, so an output the call never writes stays visible.
    int32_t res = -5, document_id = -5;
  };
  Inserted Insert(int32_t dockind_id, int32_t session_num = -1) {
    Inserted i;
    docformz_->Call<&IDocFormz::DocFInsertDocument>(dockind_id, i.document_id, session_num,
                                                    i.res);
    return i;
  }
  // Two call forms are used: document_id 0 with an id list deletes the listed documents, and an id
  // with an empty Variant deletes that one. immediate is 1 or 0.
  int32_t Delete(int32_t document_id, const Variant& list, char immediate) {
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFDeleteDocument>(document_id, list, immediate, res);
    return res;
  }
  // Counts through Run, which sees only committed rows. A document still pending on a client
  // session reads "0" here.
  static std::string Exists(int32_t document_id) {
    return Run("select count(*) from documents_tree where document_id = " +
               std::to_string(document_id));
  }
  // A row only the client's session `purpose` sees until it commits.
  int32_t Pending(const std::string& purpose, const std::string& name) {
    // Exec returns 0 on success. The row stays uncommitted on that session, so other sessions can
    // check whether it survived a rollback.
    return Exec(purpose, "insert into documents_tree (parent, doc_kind, doc_name, dockind_id)"
                         " values (0, 0, '" + name + "', 0)");
  }
  // A predicate for Holds, true while a row of that name is visible to the session asked.
  static std::string Named(const std::string& name) {
    return "exists (select 1 from documents_tree where doc_name = '" + name + "')";
  }

  struct Info {
    // dockind_id is both input and output. Given 0 with a document, it comes back as that
    // document's kind (kCard gives kMiddle). Given with document 0, it names the kind of a new
    // document's card.
    int32_t res = -5, dockind_id = 0, current_status = -5, locked = -5, event_id = -5;
    // Names start as "x", so the tests that expect them emptied can tell.
    std::string name = "x", namevar = "x", kind_name = "x";
    Variant status_list;
    double event_date = -5;
  };
  Info GetInfo(int32_t document_id, int32_t dockind_id, int32_t session_num = -1) {
    Info i;
    i.dockind_id = dockind_id;
    docformz_->Call<&IDocFormz::DocFGetDocumentInfo>(
        document_id, i.dockind_id, i.name, i.namevar, i.kind_name, i.current_status,
        i.status_list, i.locked, i.event_id, i.event_date, session_num, i.res);
    return i;
  }
};

TEST_F(DocumentsTest, NewDocumentIsCreatedWithItsStatusAndPendingUntilTheClientCommits) {
  const Inserted i = Insert(calc::kMiddle);
  EXPECT_EQ(i.res, 0);
  ASSERT_GT(i.document_id, 0);
  const std::string id = std::to_string(i.document_id);
  // 3853 is the status the card of a new document reports. The Kernel session sees it, but Run
  // sees no row until Commit.
  EXPECT_TRUE(Holds("Kernel", StatusOf(i.document_id) + " = 3853"));
  EXPECT_EQ(Exists(i.document_id), "0");
  docformz_->Call<&IDocFormz::Commit>();
  // The committed row has parent 0, doc_kind 0 and the kind that was asked for.
  EXPECT_EQ(Run("select doc_name || ' ' || parent || ' ' || doc_kind || ' ' || dockind_id"
                " from documents_tree where document_id = " + id),
            "/\\ 0 0 37002");
  // Exactly one current event exists, with history 0.
  EXPECT_EQ(Run("select doceventkind_id || ' ' || history from doc_events where document_id = " +
                id),
            "3853 0");
}

TEST_F(DocumentsTest, DocumentMadeOnANumberedSessionStaysThereAndTheObjectGoesBackToMain) {
  const int32_t number = NumSession();
  const std::string purpose = "DocFormz" + std::to_string(number);
  const Inserted i = Insert(calc::kMiddle, number);
  EXPECT_EQ(i.res, 0);
  EXPECT_TRUE(Holds(purpose, StatusOf(i.document_id) + " = 3853"));
  // The new document exists only on the numbered session's connection, so Kernel does not see it.
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from documents_tree where document_id = " +
                                  std::to_string(i.document_id) + ")"));
  // The main session is current again: it does not see the new document.
  int32_t status_id = -5, res = -5;
  docformz_->Call<&IDocFormz::DocFGetStatus>(i.document_id, status_id, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(status_id, 0);
  // Its card, read on its session.
  const Info card = GetInfo(i.document_id, 0, number);
  EXPECT_EQ(card.res, 0);
  EXPECT_EQ(card.dockind_id, calc::kMiddle);
  EXPECT_EQ(card.kind_name, "Средний");
  EXPECT_EQ(card.current_status, 3853);
  EXPECT_EQ(TableRows(card.status_list), (std::vector<std::string>{"3854|saved|Сохранен|1|0"}));
  EXPECT_EQ(GetInfo(i.document_id, 0).res, -202);  // on the main session it does not exist
}

TEST_F(DocumentsTest, FailedStatusStepAnswersTheNewDocumentWithTheFailure) {
  // The fault row is keyed by the kind (kOther), not by a document. Its message has a pair of
  // asterisks, so the protocol line ends with the text between them.
  Run("insert into kernel_status_faults (dockind_id, message) values"
      " (37004, 'ORA-20001: Статус *нельзя* дать')");
  const Inserted i = Insert(calc::kOther);
  Run("delete from kernel_status_faults");
  EXPECT_EQ(i.res, -201);
  ASSERT_GT(i.document_id, 0);
  // Nothing was rolled back: the document is there, without its status.
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from documents_tree where document_id = " +
                                  std::to_string(i.document_id) + ")"));
  // The creation is kept without its status, and the id is still returned with res -201.
  EXPECT_TRUE(Holds("Kernel", StatusOf(i.document_id) + " is null"));
  EXPECT_TRUE(ProtocolHas("775. SQL ошибка при добавлении документа в дерево документов"
                          "(установка статуса \"создан\") : нельзя"));
}

TEST_F(DocumentsTest, FailedCreationRollsBackTheSessionItRanOnAlone) {
  const int32_t number = NumSession();
  const std::string purpose = "DocFormz" + std::to_string(number);
  // Each session gets a pending row. The refused insert on the numbered session must undo that
  // session's row and leave Kernel's row alone.
  ASSERT_EQ(Pending("Kernel", "ждёт в основной"), 0);
  ASSERT_EQ(Pending(purpose, "ждёт в нумерованной"), 0);
  const Inserted i = Insert(kRefusedKind, number);
  EXPECT_EQ(i.res, -201);
  EXPECT_TRUE(ProtocolHas(
      "775. SQL ошибка при добавлении документа в дерево документов : ORA-20002: вид закрыт"));
  EXPECT_TRUE(Holds(purpose, "not " + Named("ждёт в нумерованной")));
  EXPECT_TRUE(Holds("Kernel", Named("ждёт в основной")));
}

TEST_F(DocumentsTest, OrdinaryDocumentIsLinkedToItsFormalizedOneAndUnlinked) {
  int32_t res = -5, doc_id = -5, dockind_id = -5;
  // kFileDoc has no formalized document yet, so the lookup answers -202.
  docformz_->Call<&IDocFormz::DocFGetDocumentID>(calc::kFileDoc, doc_id, dockind_id, res);
  EXPECT_EQ(res, -202);

  // Links kFileDoc (37214) to kCard by setting its docformz_id.
  docformz_->Call<&IDocFormz::DocFUpdateDocument>(calc::kCard, calc::kFileDoc, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Run("select docformz_id from documents_tree where document_id = 37214"), "37201");
  docformz_->Call<&IDocFormz::DocFGetDocumentID>(calc::kFileDoc, doc_id, dockind_id, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(doc_id, calc::kCard);
  EXPECT_EQ(dockind_id, calc::kMiddle);

  // A formalized id of 0 clears the link to NULL, and the lookup falls back to -202.
  docformz_->Call<&IDocFormz::DocFUpdateDocument>(0, calc::kFileDoc, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Run("select coalesce(docformz_id, -1) from documents_tree where document_id = 37214"),
            "-1");
  docformz_->Call<&IDocFormz::DocFGetDocumentID>(calc::kFileDoc, doc_id, dockind_id, res);
  EXPECT_EQ(res, -202);
}

TEST_F(DocumentsTest, ListFormDeletesOnlyTheListedNeverSavedDocumentsAndCommits) {
  // Of the four listed documents, only the two never-saved ones are deleted. kSavedDoc has been
  // saved and kFileDoc has no formalized document, so both stay, as does the unlisted kUnlisted.
  EXPECT_EQ(Delete(0,
                   IdList({calc::kUnsavedCreated, calc::kUnsavedBare, calc::kSavedDoc,
                           calc::kFileDoc}),
                   0),
            0);
  // Read by another session: only a committed deletion shows there.
  EXPECT_EQ(Exists(calc::kUnsavedCreated), "0");
  EXPECT_EQ(Exists(calc::kUnsavedBare), "0");
  EXPECT_EQ(Exists(calc::kSavedDoc), "1");  // saved
  EXPECT_EQ(Exists(calc::kFileDoc), "1");   // no formalized document
  EXPECT_EQ(Exists(calc::kUnlisted), "1");

  const std::string before = Run("select count(*) from documents_tree");
  // A document id of -3 with an empty list or an empty Variant answers 0 and deletes nothing.
  for (const Variant& list : {IdList({}), Variant()}) EXPECT_EQ(Delete(-3, list, 0), 0);
  EXPECT_EQ(Run("select count(*) from documents_tree"), before);
}

TEST_F(DocumentsTest, ListHoldingANonIntegerIsRefusedWhole) {
  // One cell that is not a whole integer refuses the whole list with -201, so kUnlisted still
  // exists after each refusal.
  for (const char* cell : {"abc", "37215) or (1=1", "1.5.2"}) {
    EXPECT_EQ(Delete(0, testing::Texts({{"37215"}, {cell}}, 1), 0), -201) << cell;
    EXPECT_EQ(Exists(calc::kUnlisted), "1") << cell;
  }
  // The protocol line names the call with document 0 and immediate 0.
  EXPECT_TRUE(ProtocolHas("794. SQL ошибка при удалении документа DocFDeleteDocument(0, 0) : "));
}

TEST_F(DocumentsTest, OneDocumentIsDeletedAndItsSessionCommitted) {
  struct Case {
    int32_t document_id;
    char immediate;
    std::string gone;  // 1 once the deletion is committed
  };
  // With immediate 1 the row is removed. With immediate 0 the document instead gets a current
  // event 3855, the status paired with "deleted". Both results must be visible through Run, so
  // each deletion was committed.
  for (const Case& c :
       {Case{calc::kDropNow, 1,
             "select count(*) = 0 from documents_tree where document_id = 37221"},
        Case{calc::kDropByStatus, 0,
             "select count(*) > 0 from doc_events where document_id = 37222 and history = 0"
             " and doceventkind_id = 3855"}}) {
    EXPECT_EQ(Delete(c.document_id, Variant(), c.immediate), 0) << c.document_id;
    EXPECT_EQ(Run(c.gone), "1") << c.document_id;
  }
}

TEST_F(DocumentsTest, DeletionOnANumberedSessionCommitsThatSessionAlone) {
  ASSERT_EQ(Pending("Kernel", "ждёт удаления"), 0);
  // No session number is passed to Delete, so it runs on the numbered session that NumSession made
  // current.
  NumSession();  // current until the next call with a session number
  EXPECT_EQ(Delete(calc::kNumberedDoc, Variant(), 1), 0);
  EXPECT_EQ(Exists(calc::kNumberedDoc), "0");
  // The commit covered the numbered session only: Kernel's pending row is not visible to Run but
  // still exists on Kernel.
  EXPECT_EQ(Run("select count(*) from documents_tree where doc_name = 'ждёт удаления'"), "0");
  EXPECT_TRUE(Holds("Kernel", Named("ждёт удаления")));
}

TEST_F(DocumentsTest, DeletionWithoutPermissionFails) {
  // kLeafDoc's deletion is refused with -201, the row stays and the protocol names ORA-20013.
  EXPECT_EQ(Delete(calc::kLeafDoc, Variant(), 1), -201);
  EXPECT_EQ(Exists(calc::kLeafDoc), "1");
  EXPECT_TRUE(ProtocolHas(
      "794. SQL ошибка при удалении документа DocFDeleteDocument(37224, 1) : ORA-20013"));
}

TEST_F(DocumentsTest, CardOfANewDocumentShowsItsKindAndTheCreatedStatus) {
  // Document 0 with kind kMiddle describes a document not yet made: no name, status 3853, no lock,
  // event id -1 and date 0.
  const Info i = GetInfo(0, calc::kMiddle);
  EXPECT_EQ(i.res, 0);
  EXPECT_EQ(i.dockind_id, calc::kMiddle);
  EXPECT_EQ(i.kind_name, "Средний");
  EXPECT_EQ(i.namevar, "MIDDLE");
  EXPECT_EQ(i.name, "");
  EXPECT_EQ(i.current_status, 3853);
  EXPECT_EQ(TableRows(i.status_list), (std::vector<std::string>{"3854|saved|Сохранен|1|0"}));
  EXPECT_EQ(i.locked, 0);
  EXPECT_EQ(i.event_id, -1);
  EXPECT_EQ(i.event_date, 0);
}

TEST_F(DocumentsTest, CardOfAMissingDocumentAnswersNotFoundWithNoNames) {
  // The passed kind comes back unchanged, names come back empty, the status is 0 and the list is
  // null. No access line is written.
  const Info i = GetInfo(37999, calc::kOther);
  EXPECT_EQ(i.res, -202);
  EXPECT_EQ(i.dockind_id, calc::kOther);
  EXPECT_EQ(i.name, "");
  EXPECT_EQ(i.kind_name, "");
  EXPECT_EQ(i.namevar, "");
  EXPECT_EQ(i.current_status, 0);
  EXPECT_TRUE(i.status_list.IsNull());
  EXPECT_FALSE(ProtocolHas("###Доступ к документу: №37999"));
}

TEST_F(DocumentsTest, CardOfADocumentShowsItsNamesStatusAndLastEvent) {
  const Info i = GetInfo(calc::kCard, 0);
  EXPECT_EQ(i.res, 0);
  EXPECT_EQ(i.dockind_id, calc::kMiddle);
  EXPECT_EQ(i.name, "Расчётный");
  EXPECT_EQ(i.kind_name, "Средний");
  EXPECT_EQ(i.namevar, "MIDDLE");
  EXPECT_EQ(i.current_status, 3854);
  EXPECT_EQ(TableRows(i.status_list), (std::vector<std::string>{"3855|deleted|Удален|0|0"}));
  EXPECT_EQ(i.event_id, std::stoi(Run("select docevent_id from doc_events"
                                      " where document_id = 37201 and history = 0")));
  EXPECT_EQ(i.locked, 0);
  // Reading an existing card writes an access line with the document's number, name and kind name.
  EXPECT_TRUE(ProtocolHas("###Доступ к документу: №37201 Название: Расчётный(Средний)"));
}

TEST_F(DocumentsTest, HistoryListsEveryEventInDateOrder) {
  Variant list;
  int32_t res = -5;
  // Rows are user|date|status text in date order. A missing document answers 0 with no rows,
  // unlike the card's -202.
  docformz_->Call<&IDocFormz::DocFGetHistory>(calc::kCard, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list),
            (std::vector<std::string>{"Организация / Администратор|01.01.2026 10:00:00|Создан",
                                      "Организация / Исполнитель|02.01.2026 11:30:00|Сохранен"}));
  docformz_->Call<&IDocFormz::DocFGetHistory>(37999, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(TableRows(list).empty());
}

TEST_F(DocumentsTest, Method1AnswersItsRowsAndChangesNothing) {
  core::TAnyArray input =
      core::TAnyArray::CreateTyped({core::akInteger, core::akInteger}, core::NullAware::kOn);
  input.AddRow({1, 2});
  input.AddRow({3, 4});
  Variant listout;
  int32_t res = -5;
  // Each input row of two integers comes back with a nested table of 1001 rows. The last of those
  // rows holds the fixed texts checked below.
  docformz_->Call<&IDocFormz::Method1>(input.SaveToVariant(true), listout, res);
  EXPECT_EQ(res, 0);
  core::TAnyArray out = core::TAnyArray::CreateFromVariant(listout, true, core::NullAware::kOn);
  ASSERT_EQ(out.Count(), 2);
  for (int32_t r = 0; r < 2; ++r) {
    EXPECT_EQ(out.GetValue(r, 0).ToInt32(), 1 + 2 * r);
    EXPECT_EQ(out.GetValue(r, 1).ToInt32(), 2 + 2 * r);
    core::TAnyArray& rows = out.GetNested(r, 2);
    ASSERT_EQ(rows.Count(), 1001);
    EXPECT_EQ(rows.GetValue(1000, 0).ToString() + "|" + rows.GetValue(1000, 1).ToString() + "|" +
                  rows.GetValue(1000, 2).ToString(),
              "xxx|rrrrrrrrrrrr|eeeeeeeeeeeeeeeeeee");
  }
  // The Kernel connection has no transaction id assigned, so Method1 wrote nothing.
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from pg_stat_activity"
                              " where backend_xid is not null and pid = pg_backend_pid())"));
}

TEST_F(DocumentsTest, Method1RefusesALongListAndRunsNothing) {
  core::TAnyArray input =
      core::TAnyArray::CreateTyped({core::akInteger, core::akInteger}, core::NullAware::kOn);
  // The loop adds kMethod1Rows + 1 rows, one more than the limit.
  for (int32_t r = 0; r <= TDocFormz::kMethod1Rows; ++r) input.AddRow({r, r});
  Variant listout = Variant("x");
  int32_t res = -5;
  docformz_->Call<&IDocFormz::Method1>(input.SaveToVariant(true), listout, res);
  EXPECT_EQ(res, -201);
  // The refused call also empties the listout that was preset to "x".
  EXPECT_TRUE(listout.IsEmpty());
}

TEST_F(DocumentsTest, UnregisteredObjectAnswers202) {
  // A new object that has not been registered through the server. Each method listed below must
  // answer -202 on it.
  std::unique_ptr<orb::Stub> stub = server_.NewObject("DocFormz", remote::kDocFormzIid);
  auto& fresh = dynamic_cast<remote::TDocFormzStub&>(*stub);
  Variant list;
  std::string text;
  int32_t n = 0, a = 0, b = 0;
  double date = 0;
  const struct {
    const char* name;
    // Each lambda uses the comma operator to drop Call's own result and return n, the status the
    // method wrote.
    std::function<int32_t()> call;  // the status
  } cases[] = {
      {"DocFCalcStackManage",
       [&] { return fresh.Call<&IDocFormz::DocFCalcStackManage>(1, text, a, list, -1, n), n; }},
      {"DocFCalcStackAdd",
       [&] { return fresh.Call<&IDocFormz::DocFCalcStackAdd>(std::string("f"), 1, 2, n), n; }},
      {"DocFCalcGetFunctionList",
       [&] { return fresh.Call<&IDocFormz::DocFCalcGetFunctionList>(1, list, n), n; }},
      {"DocfCalcView", [&] { return fresh.Call<&IDocFormz::DocfCalcView>(1, 1, 0, list, n), n; }},
      {"DocFSetStatus",
       [&] { return fresh.Call<&IDocFormz::DocFSetStatus>(1, 3854, text, 1, char{0}, -1, n), n; }},
      {"DocFGetStatus", [&] { return fresh.Call<&IDocFormz::DocFGetStatus>(1, a, n), n; }},
      {"GetStatusFromPack", [&] { return fresh.Call<&IDocFormz::GetStatusFromPack>(1, n), n; }},
      {"DocFGetLastStatusEvent",
       [&] { return fresh.Call<&IDocFormz::DocFGetLastStatusEvent>(1, a, b, date, n), n; }},
      {"DocFGetStatusList",
       [&] { return fresh.Call<&IDocFormz::DocFGetStatusList>(1, 1, 1, list, n), n; }},
      {"DocFGetModifiedDocumentsList",
       [&] {
         return fresh.Call<&IDocFormz::DocFGetModifiedDocumentsList>(IdList({1}), list, n), n;
       }},
      {"DocFInsertDocument",
       [&] { return fresh.Call<&IDocFormz::DocFInsertDocument>(1, a, -1, n), n; }},
      {"DocFGetDocumentID",
       [&] { return fresh.Call<&IDocFormz::DocFGetDocumentID>(1, a, b, n), n; }},
      {"DocFUpdateDocument",
       [&] { return fresh.Call<&IDocFormz::DocFUpdateDocument>(1, 2, n), n; }},
      {"DocFDeleteDocument",
       [&] { return fresh.Call<&IDocFormz::DocFDeleteDocument>(0, IdList({1}), char{0}, n), n; }},
      {"DocFGetDocumentInfo",
       [&] {
         std::string name, namevar;
         int32_t locked = 0, event_id = 0;
         return fresh.Call<&IDocFormz::DocFGetDocumentInfo>(1, a, name, namevar, text, b, list,
                                                           locked, event_id, date, -1, n),
                n;
       }},
      {"DocFGetHistory", [&] { return fresh.Call<&IDocFormz::DocFGetHistory>(1, list, n), n; }},
      {"Method1", [&] { return fresh.Call<&IDocFormz::Method1>(IdList({1}), list, n), n; }},
  };
  // The case name is attached so that a failure names the method.
  for (const auto& c : cases) EXPECT_EQ(c.call(), -202) << c.name;
}

}  // namespace
}  // namespace talvex::docformz
