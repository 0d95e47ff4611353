// The document card's information, a document's history and its last change, over IIOP
// against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/calc_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
namespace calc = testing::calc;

// kCard's current event: 'saved' on 2026-01-02 11:30 as a date serial.
constexpr double kCardSaved = 46024.0 + 11.5 / 24;

// Reads the card, the history and the change information for the calc fixture's documents. GetInfo
// gathers every output of DocFGetDocumentInfo into one struct.
class DocumentInfoTest : public testing::CalcDocumentsTest {
 protected:
  // Outputs start at -5 or "x" so the tests can see which ones the call overwrote. The
  // missing-document test relies on them turning into 0, -1 or empty.
  struct Info {
    int32_t res = -5, dockind_id = 0, current_status = -5, locked = -5, event_id = -5,
            doctree = -5;
    std::string name = "x", namevar = "x", kind_name = "x";
    Variant status_list;
    double event_date = -5;
  };
  Info GetInfo(int32_t document_id, int32_t dockind_id) {
    Info i;
    // dockind_id goes in and out. For document 0, the kind passed in is what the card describes.
    // For an existing document, passing 0 gets back the document's kind.
    i.dockind_id = dockind_id;
    kernel_->Call<&IKernel::DocFGetDocumentInfo>(document_id, i.dockind_id, i.name, i.namevar,
                                                 i.kind_name, i.current_status, i.status_list,
                                                 i.locked, i.event_id, i.event_date, -1,
                                                 i.doctree, i.res);
    return i;
  }
  // Reads kCard's (37201) current event, history 0, through Run, so only committed events count.
  static int32_t CardEventId() {
    return std::stoi(Run("select docevent_id from doc_events where document_id = 37201"
                         " and history = 0"));
  }
};

TEST_F(DocumentInfoTest, CardOfANewDocumentShowsItsKindAndTheCreatedStatus) {
  // Document 0 with a kind describes a new document: no name, status kCreated, one allowed next
  // status, event -1 and date 0.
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
  EXPECT_EQ(i.doctree, 2);
}

TEST_F(DocumentInfoTest, CardOfAMissingDocumentHasNoNamesAndNoStatusList) {
  // 37999 does not exist. The kind, names and status come back 0 or empty, the status list is
  // null, and no access line reaches the protocol.
  const Info i = GetInfo(37999, 0);
  EXPECT_EQ(i.res, 0);
  EXPECT_EQ(i.dockind_id, 0);
  EXPECT_EQ(i.name, "");
  EXPECT_EQ(i.kind_name, "");
  EXPECT_EQ(i.namevar, "");
  EXPECT_EQ(i.current_status, 0);
  EXPECT_TRUE(i.status_list.IsNull());
  EXPECT_EQ(i.event_id, -1);
  EXPECT_EQ(i.doctree, 0);
  EXPECT_FALSE(ProtocolHas("###Доступ к документу: №37999"));
}

TEST_F(DocumentInfoTest, CardOfADocumentShowsItsNamesStatusLastEventAndTree) {
  const Info i = GetInfo(calc::kCard, 0);
  EXPECT_EQ(i.res, 0);
  EXPECT_EQ(i.dockind_id, calc::kMiddle);
  EXPECT_EQ(i.name, "Расчётный");
  EXPECT_EQ(i.kind_name, "Средний");
  EXPECT_EQ(i.namevar, "MIDDLE");
  EXPECT_EQ(i.current_status, 3854);
  EXPECT_EQ(TableRows(i.status_list), (std::vector<std::string>{"3855|deleted|Удален|0|0"}));
  EXPECT_EQ(i.event_id, CardEventId());
  // kCardSaved is 46024 plus 11.5 / 24, about 0.479167 of a day for 11:30. A tolerance of 1e-6 of
  // a day is under a tenth of a second.
  EXPECT_NEAR(i.event_date, kCardSaved, 1e-6);
  EXPECT_EQ(i.doctree, 2);
  EXPECT_TRUE(ProtocolHas("###Доступ к документу: №37201 Название: Расчётный(Средний)"));
  // Run reads the log row, so the Commit must come first.
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Run("select document_id from user_log_events where action_name ="
                " 'Чтение информации о документе' and object_name = 'Расчётный(Средний)'"
                " limit 1"),
            "37201");
}

TEST_F(DocumentInfoTest, HistoryListsEveryEventWithItsUserInDateOrder) {
  Variant list;
  int32_t res = -5;
  // Two events, oldest first, each carrying its user's fields.
  kernel_->Call<&IKernel::DocFGetHistory>(calc::kCard, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list),
            (std::vector<std::string>{
                "Организация / Администратор|01.01.2026 10:00:00|Создан|Администратор|admin",
                "Организация / Исполнитель|02.01.2026 11:30:00|Сохранен|Оператор|calc_user"}));
}

TEST_F(DocumentInfoTest, LastStatusEventIsTheCurrentOne) {
  int32_t status = -5, event_id = -5, res = -5;
  double event_date = -5;
  // Must agree with the card: the same status, event id and date that DocFGetDocumentInfo gave.
  kernel_->Call<&IKernel::DocFGetLastStatusEvent>(calc::kCard, status, event_id, event_date, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(status, 3854);
  EXPECT_EQ(event_id, CardEventId());
  EXPECT_NEAR(event_date, kCardSaved, 1e-6);
}

TEST_F(DocumentInfoTest, ModifiedListLeavesOutDocumentsItCannotRead) {
  struct Case {
    Variant list;
    size_t rows;
  };
  // 37999 is missing, so three ids give two rows. An empty list gives none, and the loop skips the
  // indexing below.
  for (const Case& c : {Case{testing::IdList({calc::kCard, 37999, calc::kSavedDoc}), 2},
                        Case{testing::IdList({}), 0}}) {
    Variant info;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFGetModifiedDocumentsList>(c.list, info, res);
    EXPECT_EQ(res, 0);
    const std::vector<std::string> rows = TableRows(info);
    ASSERT_EQ(rows.size(), c.rows);
    if (c.rows == 0) continue;
    // The first row is cut at its last '|', so its last field is not compared; the second row is
    // compared whole, date included.
    EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')),
              "37201|" + std::to_string(CardEventId()));
    EXPECT_EQ(rows[1], "37213|" +
                           Run("select docevent_id from doc_events where document_id = 37213"
                               " and history = 0") +
                           "|05.01.2026 10:01:00");
  }
  // The missing id is written to the protocol, while the call still returns 0.
  EXPECT_TRUE(ProtocolHas(
      "808. SQL ошибка при получении информации об обновлении документов (получение информации "
      "об обновлении документа 37999)"));
}

TEST_F(DocumentInfoTest, UnregisteredClientIsRefused) {
  // A stub that never logged in is refused with -202 on both calls.
  std::unique_ptr<remote::TKernelStub> stranger = server_.NewKernel();
  Variant list;
  int32_t res = 0;
  stranger->Call<&IKernel::DocFGetHistory>(calc::kCard, list, res);
  EXPECT_EQ(res, -202);
  stranger->Call<&IKernel::DocFGetModifiedDocumentsList>(testing::IdList({calc::kCard}), list,
                                                         res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
