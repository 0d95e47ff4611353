// The documents of the report folders and their events, as a registered client sees them
// over IIOP against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/datetime.h"
#include "server/kernel/tests/folder_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using namespace testing;  // the fixture's ids

class FolderDocumentsTest : public FolderTest {
 protected:
  // A list operation's answer and rows.
  template <auto M>
  std::vector<std::string> List(int32_t argument, int32_t expected_res = 0) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<M>(argument, list, res);
    EXPECT_EQ(res, expected_res) << argument;
    return res == 0 ? Rows(list) : std::vector<std::string>{};
  }
  double LastUpdate(int32_t document, int32_t rbn) {
    double date = -1;
    int32_t res = -5;
    kernel_->Call<&IKernel::GetLastDocUpdate>(document, rbn, date, res);
    EXPECT_EQ(res, 0);
    return date;
  }
};

TEST_F(FolderDocumentsTest, FolderDocsGiveTheFourKindsTheUserMayUse) {
  // The query and the report whose access lists leave the user out are not listed; nor are
  // the deleted event and the old one.
  EXPECT_EQ(List<&IKernel::GetFolderDocs>(kQuarter),
            (std::vector<std::string>{
                "23301|1|Запрос|Запрос А|Выборка|HANDBOOK",
                "23311|2|Отчет|Отчет А|1|REP_A",
                "23401|3|Документ|Письмо|txt|",
                "23402|4|Файл|Договор|doc|",
                "23403|3|Документ|Заметка||",  // its only child is a '::' mark
            }));
  EXPECT_EQ(List<&IKernel::GetFolderDocs>(kHidden), std::vector<std::string>{});
}

TEST_F(FolderDocumentsTest, AllDocsListReportsOfGroupOneOrQueriesElseNothing) {
  struct Case {
    int32_t kind;
    std::vector<std::string> rows;
  } cases[] = {
      {1, {}},
      {2, {"23311|2|Отчет|Отчет А|1|REP_A", "23312|2|Отчет|Отчет Б||"}},
      {3,
       {"23301|1|Запрос|Запрос А|Выборка|HANDBOOK", "23302|1|Запрос|Запрос Б||",
        "23303|1|Запрос|Запрос В||"}},
      {0, {}},
      {4, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List<&IKernel::GetAllDocs>(c.kind), c.rows) << c.kind;
  }
}

TEST_F(FolderDocumentsTest, FolderDocListGivesOneRowPerChildWithItsSizeInKilobytes) {
  // Event, name (the document's own with ".doc" for a child without one), content type, the
  // contact's bits, event date, size rounded to whole KB. The letter has no child: no row.
  EXPECT_EQ(List<&IKernel::GetFolderDocList>(kQuarter),
            (std::vector<std::string>{
                "23402|Договор.doc||3|04.03.2026 05:06:07|1",
                "23402|Договор.pdf|doc|3|04.03.2026 05:06:07|3",
                "23402|метка||3|04.03.2026 05:06:07|0",
                "23403|метка||3|04.03.2026 05:06:07|0",
            }));
}

TEST_F(FolderDocumentsTest, DeleteEventKeepsTheOldEventAsHistoryAndAddsADeletedOne) {
  int32_t res = -5;
  kernel_->Call<&IKernel::DeleteEvent>(kDraftEvent, res);
  ASSERT_EQ(res, 0);
  // Committed: the test's own session sees it.
  EXPECT_EQ(Run("select history from doc_events where docevent_id = " +
                std::to_string(kDraftEvent)),
            "1");
  EXPECT_EQ(Run("select string_agg(doceventkind_id || '|' || document_id || '|' || dockind_id"
                " || '|' || docfolder_id || '|' || event_user || '|' || settled || '|' || history,"
                " ',') from doc_events where previous_event = " + std::to_string(kDraftEvent)),
            "3855|23341|7|23205|1002|0|0");

  kernel_->Call<&IKernel::DeleteEvent>(999999, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("Error during DeleteEvent : "));
}

TEST_F(FolderDocumentsTest, LastDocUpdateReadsOnTheSessionItIsGiven) {
  const double committed = text::EncodeDateTime(2025, 5, 6, 7, 8, 9, 0);
  EXPECT_NEAR(LastUpdate(kDated, -1), committed, 1e-7);
  EXPECT_EQ(LastUpdate(kUndated, -1), 0);
  // A numbered session that was never opened is opened, and sees the committed date.
  EXPECT_NEAR(LastUpdate(kDated, 5), committed, 1e-7);

  // An event there, not committed, counts there only.
  ASSERT_EQ(Exec("DocFormz5", "insert into doc_events (document_id, event_date) values"
                              " (23342, '2026-02-03 04:05:06')"),
            "");
  EXPECT_NEAR(LastUpdate(kDated, 5), text::EncodeDateTime(2026, 2, 3, 4, 5, 6, 0), 1e-7);
  EXPECT_NEAR(LastUpdate(kDated, -1), committed, 1e-7);

  // The session is the session manager's, not one of the object's numbered sessions.
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFFreeNumSession>(5, res);
  EXPECT_EQ(res, -100);
  EXPECT_EQ(Exec("DocFormz5", "rollback"), "");
}

}  // namespace
}  // namespace talvex::kernel
