// The documents object's document details over IIOP: an event's attributes and a document's
// event log, folder paths, kind names, the settled flag, stored queries, kinds and the link to
// a formalized document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/directory/tests/documents_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IDocuments;

constexpr int32_t kLetter = 38220;    // a document sent by the administrator and received
constexpr int32_t kCreated = 38240;   // its 'created' event in folder 38212
constexpr int32_t kSent = 38241;      // its 'sent' event
constexpr int32_t kReceived = 38242;  // the 'received' event that follows it
constexpr int32_t kQueryKind = 38250;

class DocumentsDetailsTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite() {
    for (const char* sql : {
             "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
             " (904, 38200, 7, 0, 'letter', 'Письмо'),"
             " (906, 38230, 3, 0, 'TXT', 'text/plain')",
             "insert into doc_folders_forest (docfolder_id, parent, docfolder_name) values"
             " (38210, 0, 'Архив'), (38211, 38210, 'Письма'), (38212, 38211, '2024')",
             "insert into clients_tree (ct_item_id, parent, display) values"
             " (3802, 1001, 'Получатель')",
             "insert into documents_tree (document_id, parent, doc_name, doc_descr,"
             " doc_content_type) values (38220, 0, 'letter', 'Письмо директору', 38230),"
             " (38221, 0, 'quiet', 'Без событий', null)",
             // created, sent and received; two renamings after the send, one after the receipt.
             "insert into doc_events (docevent_id, previous_event, doceventkind_id, document_id,"
             " dockind_id, docfolder_id, event_user, event_date, history) values"
             " (38240, null, 3853, 38220, 38200, 38212, 1002, '2024-03-01 10:00:00', 1),"
             " (38241, 38240, 3858, 38220, 38200, 38212, 1002, '2024-03-02 11:00:00', 0),"
             " (38242, 38241, 3857, 38220, 38200, null, 3802, '2024-03-02 11:00:05', 0),"
             " (38243, 38241, 3859, 38220, 38200, null, 1002, '2024-03-05 09:00:00', 0),"
             " (38244, 38241, 3859, 38220, 38200, null, 1002, '2024-03-04 09:00:00', 0),"
             " (38245, 38242, 3859, 38220, 38200, null, 3802, '2024-03-09 09:00:00', 0)",
             "insert into documents_tree (document_id, parent, doc_name, doc_descr, dockind_id)"
             " values (38260, 0, '?', 'Запрос А', 38250), (38261, 0, '?', 'Запрос Б', 38250),"
             " (38262, 38220, '?', 'Вложенный', 38250), (38263, 0, 'x', 'Не запрос', 38250),"
             " (38264, 0, '?', 'Другой вид', 38251)",
         }) {
      Run(sql);
    }
  }
};

TEST_F(DocumentsDetailsTest, AReceivedEventIsDescribedByTheSendEventBeforeIt) {
  struct Case {
    int32_t event;
    const char* row;
  };
  for (const Case& c : {
           Case{kReceived,
                "38220|text/plain|Письмо директору|7|Письмо|38212|Архив\\Письма\\2024|Администратор"
                "|Организация / Администратор|02.03.2024 11:00:00|05.03.2024 09:00:00|1002"},
           Case{kSent,
                "38220|text/plain|Письмо директору|7|Письмо|38212|Архив\\Письма\\2024|Администратор"
                "|Организация / Администратор|02.03.2024 11:00:00|05.03.2024 09:00:00|1002"},
           Case{kCreated,
                "38220|text/plain|Письмо директору|7|Письмо|38212|Архив\\Письма\\2024|Администратор"
                "|Организация / Администратор|01.03.2024 10:00:00||1002"},
       }) {
    Variant info;
    int32_t result = -5;
    docs_->Call<&IDocuments::GetDocumentInfo>(c.event, info, result);
    EXPECT_EQ(result, 0) << c.event;
    EXPECT_EQ(Rows(info), std::vector<std::string>{c.row}) << c.event;
  }
  Variant info;
  int32_t result = -5;
  docs_->Call<&IDocuments::GetDocumentInfo>(999999, info, result);
  EXPECT_EQ(result, -201);
  EXPECT_TRUE(info.IsEmpty());
  EXPECT_TRUE(ProtocolHas(admin_, "Error during GetDocumentInfo : ORA-01403: no data found"));
}

TEST_F(DocumentsDetailsTest, TheEventLogIsInDateOrder) {
  Variant list;
  int32_t result = -5;
  docs_->Call<&IDocuments::GetEventLog>(kLetter, list, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{
                            "Создан|01.03.2024 10:00:00|Администратор",
                            "Отправлено сообщение|02.03.2024 11:00:00|Администратор",
                            "Получен|02.03.2024 11:00:05|Получатель",
                            "Переименован|04.03.2024 09:00:00|Администратор",
                            "Переименован|05.03.2024 09:00:00|Администратор",
                            "Переименован|09.03.2024 09:00:00|Получатель",
                        }));
  Variant none;
  docs_->Call<&IDocuments::GetEventLog>(38221, none, result);
  EXPECT_EQ(result, -202);
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(DocumentsDetailsTest, FolderPathsRunFromTheRootAndKindsAreNamedByCode) {
  struct Case {
    int32_t folder;
    const char* path;
  };
  for (const Case& c : {Case{38212, "Архив\\Письма\\2024"}, Case{38210, "Архив"},
                        Case{999999, ""}}) {
    std::string path = "stale";
    int32_t result = -5;
    docs_->Call<&IDocuments::GetFolderPath>(c.folder, path, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(path, c.path) << c.folder;
  }
  std::string descr;
  int32_t result = -5;
  docs_->Call<&IDocuments::GetDocKindDescr>(7, descr, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(descr, "Письмо");
  docs_->Call<&IDocuments::GetDocKindDescr>(38200, descr, result);  // an id is no code
  EXPECT_EQ(result, 0);
  EXPECT_EQ(descr, "");
}

TEST_F(DocumentsDetailsTest, ASettledEventLeavesTheCurrentEvents) {
  int32_t result = -5;
  docs_->Call<&IDocuments::UpdateSettled>(kReceived, char{1}, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run("select concat_ws('|', settled, coalesce(history::text, 'NULL')) from doc_events"
                " where docevent_id = " + std::to_string(kReceived)),
            "1|NULL");
}

TEST_F(DocumentsDetailsTest, StoredQueriesAreTheTopLevelQueryRowsOfTheKind) {
  Variant list;
  int32_t result = -5;
  docs_->Call<&IDocuments::GetQueryList>(list, kQueryKind, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"38260|Запрос А", "38261|Запрос Б"}));
  Variant none;
  docs_->Call<&IDocuments::GetQueryList>(none, 999999, result);
  EXPECT_EQ(result, -202);
}

TEST_F(DocumentsDetailsTest, KindsAndFormalizedDocumentLinksAreWrittenAndCommitted) {
  const auto row = [] {
    return Run("select concat_ws('|', dockind_id, coalesce(docformz_id::text, 'NULL'))"
               " from documents_tree where document_id = 38221");
  };
  int32_t result = -5;
  docs_->Call<&IDocuments::UpdateDocKind>(38221, 38299, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(row(), "38299|NULL");
  docs_->Call<&IDocuments::DocFUpdateDocument>(5000, 38221, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(row(), "38299|5000");
  for (int32_t unlink : {0, -3}) {
    docs_->Call<&IDocuments::DocFUpdateDocument>(5000, 38221, result);
    docs_->Call<&IDocuments::DocFUpdateDocument>(unlink, 38221, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(row(), "38299|NULL") << unlink;
  }
}

}  // namespace
}  // namespace talvex::directory::testing
