// Short messages, the unread system message count and ending a client's database session,
// over IIOP against the test server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "server/kernel/tests/branch_fixture.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/kernel/tests/list_text.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::IdTable;
using testing::IKernelControl;
using testing::KernelServer;
using testing::LogIn;

class MessagesTest : public testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() { testing::AddBranchContacts(); }

  int32_t Send(int32_t sender, const Variant& to, const std::string& subject, int32_t adm) {
    int32_t rcode = 5;
    kernel_->Call<&IKernel::SendSMS>(sender, to, subject, "Текст", adm, rcode);
    return rcode;
  }
  int32_t Work(int32_t& count) {
    int32_t result = 5;
    count = -5;
    kernel_->Call<&IKernel::HasWork>(count, result);
    return result;
  }
  // The committed events of the message with `subject`, as "kind:user:settled" in id order,
  // a received event followed by "<" when it follows the message's sent event.
  std::string Events(const std::string& subject) {
    return Run(
        "select string_agg(lower(v.name) || ':' || e.event_user || ':' || e.settled"
        " || case when s.doceventkind_id = get_doceventkind_id('sent') then '<' else '' end, ','"
        " order by e.docevent_id) from doc_events e join documents_tree d"
        " on d.document_id = e.document_id join vocabs v on v.value_id = e.doceventkind_id"
        " left join doc_events s on s.docevent_id = e.previous_event"
        " and s.document_id = e.document_id"
        " where d.doc_name = '" + subject + "'");
  }
};

TEST_F(MessagesTest, SendsInTheUsersNameAndCommits) {
  const std::string admin = std::to_string(testing::kAdminId);
  EXPECT_EQ(Send(testing::kAdminId, IdTable({testing::kIvanovId, testing::kSidorovId}),
                 "Двоим", 0), 2);
  // The sent event comes first and the received events follow it, so that an inbox shows the
  // sender.
  EXPECT_EQ(Events("Двоим"), "sent:" + admin + ":1,received:2011:0<,received:2012:0<");
  EXPECT_EQ(Run("select special from documents_tree where doc_name = 'Двоим'"), "SMS");

  // Another sender is not taken: the message goes out as the registered user.
  EXPECT_EQ(Send(testing::kPyotrId, IdTable({testing::kIvanovId}), "Подмена", 1), 1);
  EXPECT_EQ(Events("Подмена"), "sent:" + admin + ":1,received:2011:0<");
  EXPECT_EQ(Run("select special from documents_tree where doc_name = 'Подмена'"), "*ADM");
  EXPECT_TRUE(ProtocolHas("SendSMS : отправитель 2021 заменён на пользователя " + admin));

  // No recipients: nothing sent.
  const std::string documents = Run("select count(*) from documents_tree");
  EXPECT_EQ(Send(testing::kAdminId, IdTable({}), "Никому", 0), -1);
  EXPECT_EQ(Run("select count(*) from documents_tree"), documents);
  // Not a table: a failure, logged.
  EXPECT_EQ(Send(testing::kAdminId, Variant(7), "Сломано", 0), -201);
  EXPECT_TRUE(ProtocolHas("Ошибка при отправке SMS : "));
}

TEST_F(MessagesTest, HasWorkCountsUnsettledReceivedSystemMessages) {
  int32_t before = 0;
  ASSERT_EQ(Work(before), 0);
  const Variant me = IdTable({testing::kAdminId});
  ASSERT_EQ(Send(testing::kAdminId, me, "Система 1", 1), 1);
  ASSERT_EQ(Send(testing::kAdminId, me, "Система 2", 1), 1);
  ASSERT_EQ(Send(testing::kAdminId, me, "Простое", 0), 1);            // an SMS: not counted
  ASSERT_EQ(Send(testing::kAdminId, IdTable({testing::kIvanovId}), "Чужое", 1), 1);
  int32_t count = 0;
  ASSERT_EQ(Work(count), 0);
  EXPECT_EQ(count, before + 2);
  Run("update doc_events set settled = 1 where document_id ="
      " (select document_id from documents_tree where doc_name = 'Система 1')"
      " and event_user = " + std::to_string(testing::kAdminId));
  ASSERT_EQ(Work(count), 0);
  EXPECT_EQ(count, before + 1);
}

TEST_F(MessagesTest, DropUserSessionEndsOnlyClientSessions) {
  std::unique_ptr<remote::TKernelStub> other = server_.NewKernel();
  const testing::Registration r = LogIn(*other, "ivanov", testing::kIvanovPassword);
  ASSERT_EQ(r.result, 0);
  int32_t number = 0;
  other->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  int32_t sid = -1;
  server_.Control().Call<&IKernelControl::Sid>(r.usernum, "DocFormz1", sid);
  ASSERT_GT(sid, 0);

  int32_t rcode = 5;
  kernel_->Call<&IKernel::DropUserSession>(sid, rcode);
  EXPECT_EQ(rcode, 0);
  const std::string alive = "select count(*) from pg_stat_activity where pid = " + std::to_string(sid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Run(alive) != "0" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Run(alive), "0");
  // The client's next statement on that session goes through the session manager's
  // reconnection: a new database session, labelled again.
  other->Call<&IKernel::SavePoint>("P", 1, rcode);
  EXPECT_EQ(rcode, 0);
  int32_t new_sid = -1;
  server_.Control().Call<&IKernelControl::Sid>(r.usernum, "DocFormz1", new_sid);
  EXPECT_NE(new_sid, sid);
  EXPECT_EQ(Run("select client_info from v$session where sid = " + std::to_string(new_sid)),
            "ivanov/DocFormz1");

  // Refused: the server's main session, the test's own backend, the caller's own session and
  // no session at all.
  const int32_t main_sid = std::stoi(Run(
      "select serversid from user_log where usernum = " + std::to_string(usernum_) +
      " order by ulog_id desc limit 1"));
  int32_t own = -1;
  server_.Control().Call<&IKernelControl::Sid>(usernum_, "Kernel", own);
  for (int32_t refused : {main_sid, std::stoi(Run("select pg_backend_pid()")), own, 0}) {
    SCOPED_TRACE(refused);
    kernel_->Call<&IKernel::DropUserSession>(refused, rcode);
    EXPECT_EQ(rcode, -201);
    if (refused > 0) {
      EXPECT_EQ(Run("select count(*) from pg_stat_activity where pid = " + std::to_string(refused)), "1");
    }
  }
  EXPECT_TRUE(ProtocolHas(" [удаление сессии пользователя] : сессия " + std::to_string(main_sid) +
                          " не является сессией клиента сервера"));
  EXPECT_TRUE(ProtocolHas(" [удаление сессии пользователя] : ORA-00027: cannot kill current session"));
  other->Call<&IKernel::DisconnectUser>();
}

// Another client's session is the administrators' to end; an ordinary user may end only
// sessions of its own registrations.
TEST_F(MessagesTest, DropUserSessionEndsAnotherUsersSessionOnlyForAnAdministrator) {
  Run("insert into clients_tree (ct_item_id, parent, display) values (3102, 1001, 'Обычный')"
      " on conflict do nothing");
  Run("insert into contacts (ct_item_id, login, password, user_role)"
      " values (3102, 'ordinary', 'secret', 848) on conflict do nothing");
  std::unique_ptr<remote::TKernelStub> ordinary = server_.NewKernel();
  const testing::Registration own = LogIn(*ordinary, "ordinary", "secret");
  ASSERT_EQ(own.result, 0);
  std::unique_ptr<remote::TKernelStub> again = server_.NewKernel();
  const testing::Registration second = LogIn(*again, "ordinary", "secret");
  ASSERT_EQ(second.result, 0);
  const auto sid = [&](int32_t usernum, const std::string& purpose) {
    int32_t found = -1;
    server_.Control().Call<&IKernelControl::Sid>(usernum, purpose, found);
    return found;
  };
  const auto backends = [&](int32_t pid) {
    return Run("select count(*) from pg_stat_activity where pid = " + std::to_string(pid));
  };
  // Whether the backend ended within a bound (it leaves a moment after it was told to).
  const auto ended = [&](int32_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backends(pid) != "0" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return backends(pid) == "0";
  };
  const auto drop = [](remote::TKernelStub& kernel, int32_t target) {
    int32_t rcode = 5;
    kernel.Call<&IKernel::DropUserSession>(target, rcode);
    return rcode;
  };

  // The administrator's main session is not an ordinary user's to end.
  const int32_t admin_kernel = sid(usernum_, "Kernel");
  EXPECT_EQ(drop(*ordinary, admin_kernel), -201);
  EXPECT_EQ(backends(admin_kernel), "1");
  const std::vector<std::string> protocol =
      testing::LogLines(testing::ProtocolFile(server_.Db(), own.usernum));
  EXPECT_TRUE(testing::HasLineEnding(
      protocol, '?',
      " Выполнено:  [удаление сессии пользователя] : сессия " + std::to_string(admin_kernel) +
          " не принадлежит пользователю; сессии других пользователей завершает только"
          " администратор"))
      << ::testing::PrintToString(protocol);

  // Its own: sessions of its registrations, this one's and another's. The call runs on the
  // numbered session it made last (the session a call runs on stays kill_session's refusal).
  int32_t number = 0;
  ordinary->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  const int32_t ordinary_main = sid(own.usernum, "Kernel");
  EXPECT_EQ(drop(*ordinary, ordinary_main), 0);
  EXPECT_TRUE(ended(ordinary_main));
  const int32_t other_main = sid(second.usernum, "Kernel");
  EXPECT_EQ(drop(*ordinary, other_main), 0);
  EXPECT_TRUE(ended(other_main));

  // The administrator ends the ordinary user's session.
  const int32_t numbered = sid(own.usernum, "DocFormz1");
  EXPECT_EQ(drop(*kernel_, numbered), 0);
  EXPECT_TRUE(ended(numbered));
  again->Call<&IKernel::DisconnectUser>();
  ordinary->Call<&IKernel::DisconnectUser>();
}

TEST_F(MessagesTest, AnswerMinus202BeforeRegistration) {
  std::unique_ptr<remote::TKernelStub> fresh = server_.NewKernel();
  int32_t rcode = 5, count = 5;
  fresh->Call<&IKernel::SendSMS>(1, IdTable({1}), "x", "y", 0, rcode);
  EXPECT_EQ(rcode, -202);
  fresh->Call<&IKernel::HasWork>(count, rcode);
  EXPECT_EQ(rcode, -202);
  fresh->Call<&IKernel::DropUserSession>(1, rcode);
  EXPECT_EQ(rcode, -202);
}

}  // namespace
}  // namespace talvex::kernel
