// The user's messages over IIOP against the test server: count, list, acknowledgement and the
// registry's unread counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::IKernelControl;
using testing::LogIn;
using testing::TableRows;

// Fixture for the user's mail: the suite's rows are seeded once, and helpers log clients in and
// pull event ids out of the work list.
class MailTest : public testing::LoggedInTest {
 protected:
  // Runs once for the whole suite, so every test sees the same rows, and a test that changes them
  // must put them back, as the settled test does with history. For 'mailto' (182) this gives two
  // counted sent messages, 18601 and 18603; 18604 is left out because its document's special
  // starts with '*'. It also gives one countable 'received' event, 18605; 18606 is already settled
  // and 18607 is on the task.
  static void SetUpTestSuite() {
    for (const char* sql : {
             "insert into clients_tree (ct_item_id, parent, display) values"
             " (182, 1001, 'Адресат'), (183, 1001, 'Без почты'), (184, 1001, 'Отправитель')",
             "insert into contacts (ct_item_id, login, password, user_role) values"
             " (182, 'mailto', 'secret', 848), (183, 'nomail', 'secret', 848)",
             "insert into documents_tree (document_id, parent, doc_name, doc_descr, special,"
             " doc_content_view, docformz_id) values"
             " (18500, 0, 'm', 'Письмо', null, 'Текст', 77), (18501, 0, 't', 'Задача', '*task', '', 0)",
             // The sender's events and the messages that follow them: two sent messages, one
             // on a task (not mail), and 'received' events (3857), one already settled.
             "insert into doc_events (docevent_id, previous_event, doceventkind_id, document_id,"
             " event_user, event_date, settled, history) values"
             " (18600, null, 3858, 18500, 184, '2026-01-01 10:00:00', 0, 1),"
             " (18601, 18600, 3858, 18500, 182, '2026-01-01 10:05:00', 0, 0),"
             " (18602, null, 3858, 18500, 184, '2026-01-02 09:00:00', 0, 1),"
             " (18603, 18602, 3858, 18500, 182, '2026-01-02 09:01:00', 0, 0),"
             " (18604, 18602, 3858, 18501, 182, '2026-01-03 09:01:00', 0, 0),"
             " (18605, 18602, 3857, 18500, 182, '2026-01-02 09:01:00', 0, 0),"
             " (18606, 18602, 3857, 18500, 182, '2026-01-02 09:01:00', 1, 0),"
             " (18607, 18602, 3857, 18501, 182, '2026-01-02 09:01:00', 0, 0)",
         }) {
      Run(sql);
    }
  }

  // Logs in on a fresh kernel stub with the shared password. A failed login is only an EXPECT, so
  // the test carries on with the stub. The usernum goes to `usernum` only when a pointer is given.
  std::unique_ptr<remote::TKernelStub> Client(const char* login, int32_t* usernum = nullptr) {
    auto kernel = server_.NewKernel();
    const testing::Registration r = LogIn(*kernel, login, "secret");
    EXPECT_EQ(r.result, 0) << login;
    if (usernum != nullptr) *usernum = r.usernum;
    return kernel;
  }
  // Collects the event id from each work-list row, keeping the rows' order.
  static std::vector<int32_t> EventIds(const Variant& list) {
    std::vector<int32_t> ids;
    for (const std::string& row : TableRows(list)) {
      // Column 5 is the message event.
      size_t at = 0;
      // Each find moves one past the next '|', so after five it stands at the start of column 5.
      // stoi then stops at the following '|'. For example, "Отправитель|02.01.2026
      // 09:00:00|Письмо||Текст|18603|77|…" gives 18603.
      for (int i = 0; i < 5; ++i) at = row.find('|', at) + 1;
      ids.push_back(std::stoi(row.substr(at)));
    }
    return ids;
  }

};

// A registered user with no events gets a zero count with result 0, but an empty work list comes
// back as -202. A stub that never logged in gets -202 from HasMail.
TEST_F(MailTest, CountAndListWithAndWithoutMessages) {
  auto none = Client("nomail");
  int32_t count = -1, result = -5;
  none->Call<&IKernel::HasMail>(count, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(count, 0);
  Variant list;
  none->Call<&IKernel::GetWorkList>(list, result);
  EXPECT_EQ(result, -202);
  EXPECT_TRUE(list.IsEmpty());
  none->Call<&IKernel::DisconnectUser>();

  auto some = Client("mailto");
  some->Call<&IKernel::HasMail>(count, result);
  EXPECT_EQ(result, 0);
  // Only 18605 counts; the settled 18606 and the task's 18607 do not.
  EXPECT_EQ(count, 1);  // the unsettled 'received' event on a mail document
  some->Call<&IKernel::GetWorkList>(list, result);
  EXPECT_EQ(result, 0);
  const std::vector<std::string> rows = TableRows(list);
  ASSERT_EQ(rows.size(), 2u);
  // The sender (184) and the date 09:00 come from the preceding event 18602, not from 18603's own
  // 09:01.
  EXPECT_EQ(rows[0], "Отправитель|02.01.2026 09:00:00|Письмо||Текст|18603|77|0|18500|184");
  EXPECT_EQ(EventIds(list), (std::vector<int32_t>{18603, 18601}));  // newest first
  some->Call<&IKernel::DisconnectUser>();

  auto stranger = server_.NewKernel();
  stranger->Call<&IKernel::HasMail>(count, result);
  EXPECT_EQ(result, -202);
  EXPECT_EQ(count, 0);
}

// UpdateSettled with settled 0 still takes an event out of both the count and the list. The
// event's history becomes NULL, which the direct query confirms is committed.
TEST_F(MailTest, SettledEventsLeaveTheCountAndTheListWhateverTheSettledValue) {
  auto some = Client("mailto");
  int32_t result = -5, count = -1;
  some->Call<&IKernel::UpdateSettled>(18605, 0, result);
  EXPECT_EQ(result, 0);
  some->Call<&IKernel::UpdateSettled>(18601, 0, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run("select coalesce(history::text, 'NULL') from doc_events"
                                       " where docevent_id = 18601"),
            "NULL");  // committed
  some->Call<&IKernel::HasMail>(count, result);
  EXPECT_EQ(count, 0);
  Variant list;
  some->Call<&IKernel::GetWorkList>(list, result);
  // 18601 has gone from the list and 18605 from the count, leaving only 18603.
  EXPECT_EQ(EventIds(list), (std::vector<int32_t>{18603}));
  some->Call<&IKernel::DisconnectUser>();
  // Restores the shared suite rows so that the other tests still see both events as current.
  Run("update doc_events set history = 0 where docevent_id in (18601, 18605)");
}

// The registry counter starts at the two sent messages and falls by one per SubMail. A third call
// leaves it at 0 and still answers 0.
TEST_F(MailTest, SubMailLowersTheRegistryCounterDownToZero) {
  int32_t usernum = -1;
  auto some = Client("mailto", &usernum);
  int32_t counter = -1;
  server_.Control().Call<&IKernelControl::MailCount>(usernum, counter);
  ASSERT_EQ(counter, 2);  // the sent messages counted at registration
  for (int32_t expected : {1, 0, 0}) {
    int32_t result = -5;
    some->Call<&IKernel::SubMail>(result);
    EXPECT_EQ(result, 0);
    server_.Control().Call<&IKernelControl::MailCount>(usernum, counter);
    EXPECT_EQ(counter, expected);
  }
  some->Call<&IKernel::DisconnectUser>();
}

// What the new-mail count counts, at registration (sent messages, kind 3858, into the
// registry's counter) and in HasMail ('received' events, 3857): each case alone, one event of
// a user of her own on a document of its own.
TEST_F(MailTest, NewMailCountsCurrentUnsettledEventsOfTheKindOnMailDocumentsOnly) {
  // Both users are inserted below, in this test only; 185 reads and 186 owns the 'another user's'
  // events.
  constexpr int32_t kReader = 185, kOther = 186;
  struct Case {
    const char* what;
    const char* special;  // the document's, as SQL; nullptr: no document
    int32_t kind, user, settled;
    const char* history;
    bool counted;
  };
  const std::vector<Case> cases = {
      {"no special", "null", 3858, kReader, 0, "0", true},
      {"another special", "'SMS'", 3858, kReader, 0, "0", true},
      {"a star not first", "'x*'", 3858, kReader, 0, "0", true},
      {"an empty special", "''", 3858, kReader, 0, "0", true},
      {"a task", "'*task'", 3858, kReader, 0, "0", false},
      {"a bare star", "'*'", 3858, kReader, 0, "0", false},
      {"read", "null", 3858, kReader, 1, "0", false},
      {"an earlier event", "null", 3858, kReader, 0, "1", false},
      {"history NULL", "null", 3858, kReader, 0, "null", false},
      {"another user's", "null", 3858, kOther, 0, "0", false},
      {"another kind", "null", 3853, kReader, 0, "0", false},
      {"no document", nullptr, 3858, kReader, 0, "0", false},
      {"received", "null", 3857, kReader, 0, "0", true},
      {"received, a task", "'*t'", 3857, kReader, 0, "0", false},
      {"received, read", "'SMS'", 3857, kReader, 1, "0", false},
      {"received, another user's", "null", 3857, kOther, 0, "0", false},
  };
  Run("insert into clients_tree (ct_item_id, parent, display) values (185, 1001, 'Читатель'),"
      " (186, 1001, 'Другой')");
  Run("insert into contacts (ct_item_id, login, password, user_role) values"
      " (185, 'mailcases', 'secret', 848), (186, 'mailother', 'secret', 848)");
  // Each case uses its own document 18700+i and event 18800+i, so the leftover documents never
  // clash. Only the event is deleted afterwards, which keeps one event in play at a time.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string document = std::to_string(18700 + i);
    // With no special given, no document row is written, so the event points at a document that
    // does not exist and must not count.
    if (c.special != nullptr) {
      Run("insert into documents_tree (document_id, parent, doc_name, special) values (" +
          document + ", 0, 'm', " + c.special + ")");
    }
    Run("insert into doc_events (docevent_id, doceventkind_id, document_id, event_user, settled,"
        " history) values (" + std::to_string(18800 + i) + ", " + std::to_string(c.kind) + ", " +
        document + ", " + std::to_string(c.user) + ", " + std::to_string(c.settled) + ", " +
        c.history + ")");
    int32_t usernum = -1;
    // Logs in again for every case, because sent messages reach the registry counter only at
    // registration.
    auto reader = Client("mailcases", &usernum);
    int32_t counter = -1, count = -1, result = -5;
    server_.Control().Call<&IKernelControl::MailCount>(usernum, counter);
    // Sent messages (3858) show only in the registry counter and received ones (3857) only in
    // HasMail. For example, "a bare star" expects 0 from both, while "received" expects counter 0
    // and count 1.
    EXPECT_EQ(counter, c.counted && c.kind == 3858 ? 1 : 0);
    reader->Call<&IKernel::HasMail>(count, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, c.counted && c.kind == 3857 ? 1 : 0);
    reader->Call<&IKernel::DisconnectUser>();
    Run("delete from doc_events where docevent_id = " + std::to_string(18800 + i));
  }
}

}  // namespace
}  // namespace talvex::kernel
