// The document forms object's statuses of formalized documents: their change with the
// asterisk rule, the current and last status, the statuses the user may give and the last
// changes of a list, over IIOP against the test server. Nothing here commits.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/orb/stub.h"
#include "server/docformz/tests/formalized_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::TableRows;
using remote::IDocFormz;
namespace calc = kernel::testing::calc;
namespace fx = kernel::testing::fixture;

// kCard's current event: 'saved' on 2026-01-02 11:30 as a date serial.
constexpr double kCardSaved = 46024.0 + 11.5 / 24;

class DocumentStatusTest : public testing::FormalizedDocumentsTest {
 protected:
  static void SetUpTestSuite() {
    FormalizedDocumentsTest::SetUpTestSuite();
    // DOCF_GET_STATUS fails once on demand: armed by setting the next value of
    // docformz_status_fault to 1.
    static std::once_flag once;
    // Runs once per process because a second run would collide with the objects the first one
    // made: the renamed procedure, the sequence and the new docf_get_status. The new procedure has
    // the original's signature and calls the renamed one. It raises only when nextval returns 1,
    // and the sequence starts at 100. A test arms it with setval(..., 1, false), so the very next
    // call fails and the calls after it get 2, 3 and pass.
    std::call_once(once, [] {
      for (const char* sql : {
               "alter procedure documents.docf_get_status rename to docf_get_status_unfaulted",
               "create sequence docformz_status_fault start 100",
               "create procedure documents.docf_get_status(document_id$ numeric,"
               " out docevent_id$ numeric, out \"return\" numeric) language plpgsql as $$ begin"
               " if nextval('docformz_status_fault') = 1 then"
               "   raise exception 'ORA-20001: пакет недоступен';"
               " end if;"
               " call documents.docf_get_status_unfaulted(document_id$, docevent_id$, \"return\");"
               " end $$",
           }) {
        Run(sql);
      }
    });
  }
  // Sends the document id twice, as the document and as the fourth argument, with char 0 and
  // session_num -1 unless a number is given. res starts at -5, so an answer that never writes it
  // shows as -5.
  int32_t SetStatus(int32_t document_id, int32_t status, std::string& err,
                    int32_t session_num = -1) {
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFSetStatus>(document_id, status, err, document_id, char{0},
                                               session_num, res);
    return res;
  }
  // The event of document 37201 (kCard) with history = 0 is its current one. std::stoi throws if
  // the query returns no row.
  static int32_t CardEventId() {
    return std::stoi(Run("select docevent_id from doc_events where document_id = 37201"
                         " and history = 0"));
  }
};

// The change is made on the numbered session, so the new status shows only on that session's
// connection. It is also absent from the table that Run reads.
TEST_F(DocumentStatusTest, StatusChangeOnASessionIsPendingThereAndEndsOnTheMainSession) {
  const int32_t document_id = NewDocument(calc::kMiddle);
  const int32_t number = NumSession();
  const std::string purpose = "DocFormz" + std::to_string(number);
  std::string err;
  EXPECT_EQ(SetStatus(document_id, fx::kSaved, err, number), 0);
  // Preset before the change, and only read when it fails.
  EXPECT_EQ(err, "Системная ошибка при смене статуса");
  // 3854 is the id that the status-list rows pair with "saved".
  EXPECT_TRUE(Holds(purpose, StatusOf(document_id) + " = 3854"));
  // The Kernel connection sees no status at all, because the numbered session has not committed.
  EXPECT_TRUE(Holds("Kernel", StatusOf(document_id) + " is null"));
  EXPECT_EQ(Run("select count(*) from doc_events where document_id = " +
                std::to_string(document_id)),
            "0");
  // The main session is current again: the status read there does not see the change.
  int32_t status_id = -5, res = -5;
  // Status 0 with res 0 is what a document with no current event reads as on the main session.
  docformz_->Call<&IDocFormz::DocFGetStatus>(document_id, status_id, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(status_id, 0);
}

TEST_F(DocumentStatusTest, StatusBelowZeroIsRefusedWithThePresetText) {
  // Marks the log's end so HasLine searches only the lines written by this call.
  const std::size_t log_from = server_.LogSize();
  std::string err;
  EXPECT_EQ(SetStatus(calc::kCard, -1, err), -201);
  EXPECT_EQ(err, "Системная ошибка при смене статуса");
  EXPECT_TRUE(kernel::testing::HasLine(
      server_.Log(log_from), '?',
      "783. SQL ошибка при установке статуса формализованного документа"
      "(неверный идентификатор статуса)!"));
  // The refused call leaves kCard's status at 3854.
  EXPECT_TRUE(Holds("Kernel", StatusOf(calc::kCard) + " = 3854"));
}

// Each case gives a new document a row in kernel_status_faults with its message, so the status
// change fails with that text. With a pair of asterisks, the text between them is the whole
// answer. With one asterisk, the text after it begins the answer. With none, the whole message
// does.
TEST_F(DocumentStatusTest, FailedStatusChangeAnswersTheTextBetweenAsterisks) {
  struct Case {
    const char* message;
    const char* err;
    bool whole;  // else err is its beginning: the database's call stack follows the message
  };
  for (const Case& c : {Case{"ORA-20001: Ошибка *Статус закрыт* подробно", "Статус закрыт", true},
                        Case{"ORA-20001: Нет прав*на смену", "на смену", false},
                        Case{"ORA-20001: Без звёздочек", "ORA-20001: Без звёздочек", false}}) {
    const int32_t document_id = NewDocument(calc::kMiddle);
    Run("insert into kernel_status_faults (document_id, message) values (" +
        std::to_string(document_id) + ", '" + c.message + "')");
    const std::size_t log_from = server_.LogSize();
    std::string err;
    EXPECT_EQ(SetStatus(document_id, fx::kSaved, err), -201) << c.message;
    // Only the two-asterisk case is compared whole; the others may have the database's call stack
    // after the expected beginning.
    EXPECT_TRUE(c.whole ? err == c.err : err.starts_with(c.err)) << c.message << " gave " << err;
    const std::string line =
        std::string("783. SQL ошибка при установке статуса формализованного документа : ") +
        c.message;
    EXPECT_TRUE(kernel::testing::HasMessage(server_.Log(log_from), '?', line)) << c.message;
    EXPECT_TRUE(ProtocolHas(line)) << c.message;
  }
  // Clears the fault rows so later status changes on these kinds of documents succeed.
  Run("delete from kernel_status_faults");
}

TEST_F(DocumentStatusTest, StatusIsTheKindOfTheNewestCurrentEvent) {
  struct Case {
    int32_t document_id, status_id;
  };
  // DocFGetStatus returns the status through status_id, and GetStatusFromPack returns it through
  // res. Both must agree for a document with events, one without events, and a missing id (-7).
  for (const Case& c : {Case{calc::kCard, fx::kSaved},  // its 'created' is history
                        Case{calc::kUnsavedCreated, fx::kCreated},
                        Case{fx::kStatuslessDoc, 0},  // no event: NULL reads as 0
                        Case{-7, 0}}) {
    int32_t status_id = -5, res = -5;
    docformz_->Call<&IDocFormz::DocFGetStatus>(c.document_id, status_id, res);
    EXPECT_EQ(res, 0) << c.document_id;
    EXPECT_EQ(status_id, c.status_id) << c.document_id;
    docformz_->Call<&IDocFormz::GetStatusFromPack>(c.document_id, res);
    EXPECT_EQ(res, c.status_id) << c.document_id;
  }
}

TEST_F(DocumentStatusTest, FailingPackageFailsTheStatusReads) {
  // Arms the one-shot fault: the next nextval returns 1, so the next docf_get_status raises.
  Run("select setval('docformz_status_fault', 1, false)");
  int32_t status_id = -5, res = -5;
  docformz_->Call<&IDocFormz::DocFGetStatus>(calc::kCard, status_id, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas(
      "782. SQL ошибка при получении текущего статуса документа : ORA-20001: пакет недоступен"));

  // GetStatusFromPack has no status for a failure: the call itself fails.
  Run("select setval('docformz_status_fault', 1, false)");
  res = -5;
  // The stub call itself fails and res keeps its -5.
  EXPECT_EQ(docformz_->Call<&IDocFormz::GetStatusFromPack>(calc::kCard, res), orb::kStubFailure);
  EXPECT_EQ(res, -5);
  // The object goes on answering.
  docformz_->Call<&IDocFormz::GetStatusFromPack>(calc::kCard, res);
  EXPECT_EQ(res, fx::kSaved);
}

TEST_F(DocumentStatusTest, StatusListHoldsTheStatusesPermittedFromTheCurrentOne) {
  struct Case {
    int32_t status, res;
    std::vector<std::string> rows;
  };
  // Each status maps to the one row of statuses allowed after it. After the status paired with
  // "deleted", no list is allowed: res is -202 and the list stays empty.
  for (const Case& c : {Case{fx::kCreated, 0, {"3854|saved|Сохранен|1|0"}},
                        Case{fx::kSaved, 0, {"3855|deleted|Удален|0|0"}},
                        Case{fx::kDeleted, -202, {}}}) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFGetStatusList>(calc::kCard, calc::kMiddle, c.status, list,
                                                   res);
    EXPECT_EQ(res, c.res) << c.status;
    if (c.res == 0) {
      EXPECT_EQ(TableRows(list), c.rows) << c.status;
    } else {
      EXPECT_TRUE(list.IsEmpty()) << c.status;
    }
  }
}

TEST_F(DocumentStatusTest, LastStatusEventIsTheCurrentOne) {
  int32_t status = -5, event_id = -5, res = -5;
  double event_date = -5;
  // One call returns the current event's kind, id and date. The date is a day serial, compared to
  // within 1e-6 of a day.
  docformz_->Call<&IDocFormz::DocFGetLastStatusEvent>(calc::kCard, status, event_id, event_date,
                                                      res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(status, 3854);
  EXPECT_EQ(event_id, CardEventId());
  EXPECT_NEAR(event_date, kCardSaved, 1e-6);

  docformz_->Call<&IDocFormz::DocFGetLastStatusEvent>(37999, status, event_id, event_date, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas(
      "806. SQL ошибка при получении списка реквизитов справочника ресурсов : ORA-01403"));
}

TEST_F(DocumentStatusTest, ModifiedListLeavesOutDocumentsItCannotRead) {
  struct Case {
    Variant list;
    std::vector<std::string> rows;
  };
  const std::string saved_event =
      Run("select docevent_id from doc_events where document_id = 37213 and history = 0");
  for (const Case& c :
       {Case{kernel::testing::IdList({calc::kSavedDoc, 37999, calc::kCard}),
             {"37213|" + saved_event + "|05.01.2026 10:01:00",
              "37201|" + std::to_string(CardEventId()) + "|02.01.2026 11:30:00"}},
        Case{kernel::testing::IdList({}), {}}, Case{Variant(), {}}}) {
    Variant info;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFGetModifiedDocumentsList>(c.list, info, res);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(TableRows(info), c.rows);
  }
  EXPECT_TRUE(ProtocolHas(
      "808. SQL ошибка при получении информации об обновлении документов (получение информации "
      "об обновлении документа 37999)"));
}

}  // namespace
}  // namespace talvex::docformz
