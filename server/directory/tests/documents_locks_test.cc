// The documents object's document locks over IIOP: pairs of (document, list) per client in the
// users registry. One window may lock twice, another window or client is refused with the
// holder, an unlock frees every list, and of two clients racing for a document one wins.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "server/directory/tests/documents_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IDocuments;

constexpr int32_t kSecondContact = 3803;

class DocumentsLocksTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite() {
    Run("insert into clients_tree (ct_item_id, parent, display) values (3803, 1001, 'Второй')");
    Run("insert into contacts (ct_item_id, login, password, user_role) values"
        " (3803, 'second', 'secret', 848)");
  }
  void SetUp() override {
    DocumentsTest::SetUp();
    second_ = Connect("second", "secret", kSecondContact);
    second_docs_ = Documents(second_, kSecondContact);
  }
  void TearDown() override {
    Disconnect(second_);
    DocumentsTest::TearDown();
  }

  struct Answer {
    int32_t result = -5;
    std::string status = "stale";
  };
  static Answer Lock(remote::TDocumentsStub& docs, int32_t doc, int32_t list) {
    Answer a;
    docs.Call<&IDocuments::LockDocument>(doc, list, a.status, a.result);
    return a;
  }
  static Answer Check(remote::TDocumentsStub& docs, int32_t doc, int32_t list) {
    Answer a;
    docs.Call<&IDocuments::LockCheckDocument>(doc, list, a.status, a.result);
    return a;
  }
  static int32_t Unlock(remote::TDocumentsStub& docs, int32_t doc, int32_t list) {
    int32_t result = -5;
    docs.Call<&IDocuments::UnlockDocument>(doc, list, result);
    return result;
  }

  Client second_;
  std::unique_ptr<remote::TDocumentsStub> second_docs_;
};

TEST_F(DocumentsLocksTest, AWindowLocksTwiceAndOthersAreToldTheHolder) {
  const std::string admin = "Администратор [" + std::to_string(admin_.usernum) + "]";
  struct Case {
    bool second;  // the second client asks, else the administrator
    bool lock;    // LockDocument, else LockCheckDocument
    int32_t list;
    int32_t result;
    std::string status;
  };
  for (const Case& c : {
           Case{false, true, 1, 0, ""},
           Case{false, true, 1, 0, ""},  // the same window again: two pairs
           Case{false, false, 1, 0, ""},
           Case{false, true, 2, -202, "[в другом окне]"},
           Case{false, false, 2, -202, "[в другом окне]"},
           Case{true, true, 1, -202, admin},  // display name and user number
           Case{true, false, 9, -202, admin},
       }) {
    remote::TDocumentsStub& docs = c.second ? *second_docs_ : *docs_;
    const Answer a = c.lock ? Lock(docs, 38300, c.list) : Check(docs, 38300, c.list);
    EXPECT_EQ(a.result, c.result) << c.second << c.lock << c.list;
    EXPECT_EQ(a.status, c.status) << c.second << c.lock << c.list;
  }
  EXPECT_TRUE(ProtocolHas(admin_, "LockCheckDoc: документ 38300 из списка 2 заблокирован ТЕКУЩИМ"
                                  " пользователем Администратор в списке 1."));

  // An unlock from any list frees the document in every list of the client.
  EXPECT_EQ(Lock(*docs_, 38300, 3).result, -202);
  EXPECT_EQ(Unlock(*docs_, 38300, 77), 0);
  EXPECT_EQ(Check(*docs_, 38300, 2).result, 0);
  const Answer taken = Lock(*second_docs_, 38300, 1);
  EXPECT_EQ(taken.result, 0);
  EXPECT_EQ(Check(*docs_, 38300, 1).status, "Второй [" + std::to_string(second_.usernum) + "]");
  EXPECT_EQ(Unlock(*second_docs_, 38300, 1), 0);
}

TEST_F(DocumentsLocksTest, OfTwoClientsRacingForADocumentExactlyOneWins) {
  for (int32_t doc = 38310; doc < 38330; ++doc) {
    std::atomic<int> winners{0};
    std::thread first([&] { winners += Lock(*docs_, doc, 1).result == 0; });
    std::thread second([&] { winners += Lock(*second_docs_, doc, 1).result == 0; });
    first.join();
    second.join();
    EXPECT_EQ(winners, 1) << doc;
  }
}

}  // namespace
}  // namespace talvex::directory::testing
