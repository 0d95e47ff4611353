// The administration lists of a registered client, over IIOP against the test server: servers
// on the database, connected users and their sessions, one registration's events, past logins
// and the caller's branch of the contacts tree.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/text/clock.h"
#include "platform/text/datetime.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/branch_fixture.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/kernel/tests/list_text.h"

// Exercises each administration list call of the kernel interface and checks the rows against what
// the test reads straight from the database with Run, or against rows it inserts itself. The suite
// adds the branch contacts once, before any test runs. Tests that need a second client log ivanov
// in through a separate kernel stub. His usernum then feeds Sid and UlogId to find the session ids
// and log rows the lists should show. kernel_, usernum_ and server_ belong to the administrator's
// login from the base fixture.
extern char** environ;

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;
using remote::IKernel;
using testing::IKernelControl;
using testing::KernelServer;
using testing::ListColumn;
using testing::TableRows;
using testing::LogIn;

// A linear search over one list column, used where the call does not fix the row order.
bool Contains(const std::vector<std::string>& cells, const std::string& cell) {
  return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

class UserListsTest : public testing::LoggedInTest {
 protected:
  // Runs once before the first test, so the contacts tree already holds the branch entries that
  // the user and branch lists below expect.
  static void SetUpTestSuite() { testing::AddBranchContacts(); }

  // ivanov logged in through a kernel object of his own.
  std::unique_ptr<remote::TKernelStub> LogInIvanov(int32_t& usernum) {
    // Each call makes a new kernel object, so ivanov gets a registration and sessions apart from
    // the administrator's kernel_; EXPECT rather than ASSERT because gtest allows ASSERT only in
    // functions returning void.
    std::unique_ptr<remote::TKernelStub> kernel = server_.NewKernel();
    const testing::Registration r = LogIn(*kernel, "ivanov", testing::kIvanovPassword);
    EXPECT_EQ(r.result, 0);
    usernum = r.usernum;
    return kernel;
  }
  // Asks the control interface for the database session id that a registration opened for the
  // given purpose; -5 is returned if the call leaves the output untouched.
  int32_t Sid(int32_t usernum, const std::string& purpose) {
    int32_t sid = -5;
    server_.Control().Call<&IKernelControl::Sid>(usernum, purpose, sid);
    return sid;
  }
  // The newest user_log id of a registration, as text, so it compares directly with the cells of
  // column 8 of the user lists.
  std::string UlogId(int32_t usernum) {
    return Run("select max(ulog_id) from user_log where usernum = " + std::to_string(usernum));
  }
  // res starts at 1 so a call that never writes it cannot pass as success, which is 0.
  int32_t ServerList(Variant& list) {
    int32_t res = 1;
    kernel_->Call<&IKernel::GetServerList>(list, res);
    return res;
  }
};

TEST_F(UserListsTest, ServerListHoldsEveryServerOnTheDatabase) {
  Variant list;
  ASSERT_EQ(ServerList(list), 0);
  // The server id written on the administrator's latest login row; while one server runs, the
  // first column must hold exactly this id.
  const std::string main_sid = Run(
      "select serversid from user_log where usernum = " + std::to_string(usernum_) +
      " order by ulog_id desc limit 1");
  std::vector<std::string> rows = TableRows(list);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ListColumn(list, 0), std::vector<std::string>{main_sid});
  EXPECT_TRUE(ListColumn(list, 1)[0].ends_with(".log")) << rows[0];  // the server log's name
  // Column 3 is an uptime in days and hours; a server started for this test is under an hour old,
  // so it begins with zero days and zero hours.
  EXPECT_TRUE(ListColumn(list, 3)[0].starts_with("0 д 0 ч ")) << rows[0];

  // A second server process on the same database.
  const fs::path dir = server_.dir() / "second";
  fs::create_directories(dir);
  // The second server reads the same settings file and so the same database, but logs into its own
  // directory and listens on an endpoint given without a port.
  const std::string settings = (server_.dir() / "talvex.reg").string();
  const std::string log_dir = (dir / "log").string();
  const std::string output = (dir / "output.txt").string();
  std::vector<const char*> argv = {TALVEX_SERVER_BINARY, "--settings", settings.c_str(),
                                   "--log-dir", log_dir.c_str(), "-ORBendPoint",
                                   "giop:tcp:127.0.0.1:", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdout goes to output.txt and stderr is duplicated onto it, keeping the child's messages in
  // its directory instead of the test's output.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // environ hands the test's own environment to the child.
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()),
                        environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 100 ms until the list shows two servers, the call fails, 30 seconds pass or the
  // child exits (waitpid with WNOHANG turns nonzero); the last list read is the one checked below.
  while (ServerList(list) == 0 && TableRows(list).size() < 2 &&
         std::chrono::steady_clock::now() < deadline && waitpid(pid, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The child is stopped and reaped before the checks, so no failed expectation can leave it
  // running.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(TableRows(list).size(), 2u);
  EXPECT_TRUE(Contains(ListColumn(list, 0), main_sid));
}

TEST_F(UserListsTest, UserListAllShowsUsersSessionsAndMemory) {
  int32_t ivanov = -1;
  std::unique_ptr<remote::TKernelStub> other = LogInIvanov(ivanov);
  int32_t number = 0;
  // ivanov's kernel must report one numbered session before the lists are read.
  other->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);

  Variant list, listmem, listsession;
  int32_t rcode = 1;
  kernel_->Call<&IKernel::GetUserListAll>(list, listmem, listsession, rcode);
  ASSERT_EQ(rcode, 0);

  // Users: one row per registration whose main session lives, by department.
  core::TAnyArray users = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  // The loop picks the two clients' rows by column 8, the user_log id, and ignores any other rows.
  ASSERT_EQ(users.TypesCount(), 13);
  int found = 0;
  for (int32_t r = 0; r < users.Count(); ++r) {
    const std::string action = users.GetValue(r, 8).ToString();
    const std::string name = users.GetValue(r, 5).ToString();
    if (action == UlogId(usernum_)) {
      ++found;
      EXPECT_EQ(users.GetValue(r, 4).ToString(), "admin");
      EXPECT_TRUE(name.starts_with("  Неизвестно ")) << name;  // a department without notes
      EXPECT_EQ(users.GetValue(r, 12).ToInt32(), Sid(usernum_, "Kernel"));
      EXPECT_EQ(users.GetValue(r, 6).ToString(), "Администратор");
    } else if (action == UlogId(ivanov)) {
      ++found;
      EXPECT_EQ(users.GetValue(r, 4).ToString(), "ivanov");
      EXPECT_EQ(name, "Отдел А Иванов Иван Иванович");
      EXPECT_EQ(users.GetValue(r, 1).ToInt32(), testing::kIvanovId);
      EXPECT_EQ(users.GetValue(r, 2).ToString(), "127.0.0.1");
      EXPECT_EQ(users.GetValue(r, 12).ToInt32(), Sid(ivanov, "Kernel"));
      EXPECT_EQ(users.GetValue(r, 11).ToString(), testing::ProtocolFile(server_.Db(), ivanov));
      EXPECT_TRUE(users.GetValue(r, 10).ToString().starts_with("0 д 0 ч "))
          << users.GetValue(r, 10).ToString();
    }
  }
  // Each client must match exactly one row; a duplicate row for either would push the count past
  // 2.
  EXPECT_EQ(found, 2);

  // Sessions: every database session of both clients, the numbered one too.
  std::vector<std::string> sids = ListColumn(listsession, 12);
  // Column 12 of the sessions list holds database session ids; ivanov has two, Kernel and
  // DocFormz1, which is why his user_log id appears exactly twice in column 8.
  for (int sid : {Sid(usernum_, "Kernel"), Sid(ivanov, "Kernel"), Sid(ivanov, "DocFormz1")}) {
    EXPECT_TRUE(Contains(sids, std::to_string(sid))) << sid;
  }
  std::vector<std::string> actions = ListColumn(listsession, 8);
  EXPECT_EQ(std::count(actions.begin(), actions.end(), UlogId(ivanov)), 2);

  // Memory: nine values, none negative, the last two 0.
  core::TAnyArray memory = core::TAnyArray::CreateFromVariant(listmem, true, core::NullAware::kOn);
  ASSERT_EQ(memory.Count(), 1);
  ASSERT_EQ(memory.TypesCount(), 9);
  for (int32_t c = 0; c < 9; ++c) EXPECT_GE(memory.GetValue(0, c).ToDouble(), 0) << c;
  // Column 1 must be strictly positive, so an all-zero row fails.
  EXPECT_GT(memory.GetValue(0, 1).ToDouble(), 0);

  // Each protocol line pairs a step of the call with a number; only their presence is checked, not
  // their order.
  for (const char* line : {"Выполнено: QGetUserListAll : 1", "Выполнено: while : 2",
                           "Выполнено: LoginTime : 3", "Выполнено: aa.Add : 1",
                           "Выполнено: QGetUserSessions : 2", "Выполнено: ProcessID : 3"}) {
    EXPECT_TRUE(ProtocolHas(line)) << line;
  }
  other->Call<&IKernel::DisconnectUser>();
}

TEST_F(UserListsTest, UserListInfoShowsEventsOfLiveAndClosedSessions) {
  int32_t ivanov = -1;
  std::unique_ptr<remote::TKernelStub> other = LogInIvanov(ivanov);
  const std::string ulog = UlogId(ivanov);
  const std::string sid = std::to_string(Sid(ivanov, "Kernel"));
  // Two events sit under ivanov's live Kernel session and one under sid 999999, which matches no
  // backend, so that row must show Session closed in both reads.
  Run("insert into user_log_events (ulog_id, sid, event_start_date, action_name, object_name,"
      " document_id) values (" + ulog + ", " + sid + ", sysdate, 'Открытие', 'Документ', 77),"
      " (" + ulog + ", 999999, sysdate, 'Печать', 'Отчёт', 0),"
      " (" + ulog + ", " + sid + ", sysdate, 'Сохранение', 'Документ', 78)");

  // Each row is cut to columns 0, 2, 4, 5 and 6 joined by a bar: sid, action, document id, session
  // label and user_log id.
  auto info = [&] {
    Variant list;
    int32_t rcode = 1;
    kernel_->Call<&IKernel::GetUserListInfo>(std::stoi(ulog), list, rcode);
    EXPECT_EQ(rcode, 0);
    std::vector<std::string> rows;
    core::TAnyArray t = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    for (int32_t r = 0; r < t.Count(); ++r) {
      rows.push_back(t.GetValue(r, 0).ToString() + "|" + t.GetValue(r, 2).ToString() + "|" +
                     t.GetValue(r, 4).ToString() + "|" + t.GetValue(r, 5).ToString() + "|" +
                     t.GetValue(r, 6).ToString());
    }
    return rows;
  };
  // The label of a live session is read back from v$session rather than predicted.
  const std::string label = Run("select client_info from v$session where sid = " + sid);
  EXPECT_EQ(info(), (std::vector<std::string>{
                        sid + "|Сохранение|78|" + label + "|" + ulog,
                        "999999|Печать|0|Session closed|",
                        sid + "|Открытие|77|" + label + "|" + ulog,
                    }));
  other->Call<&IKernel::DisconnectUser>();
  // The backends end a moment after their connections close.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls pg_stat_activity every 20 ms for up to 10 seconds until no backend has that pid, since
  // the sid is the backend pid here.
  while (Run("select count(*) from pg_stat_activity where pid = " + sid) != "0" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Every row now reads Session closed with an empty user_log id, the two formerly live ones
  // included.
  EXPECT_EQ(info(), (std::vector<std::string>{
                        sid + "|Сохранение|78|Session closed|",
                        "999999|Печать|0|Session closed|",
                        sid + "|Открытие|77|Session closed|",
                    }));
}

TEST_F(UserListsTest, ArchiveListsLoginsOfTheRangeWithTheClientsCondition) {
  // 91001 and 91002 closed within March 2001, 91003 is still open, 91004 lies in February before
  // the range; on conflict lets a rerun keep the existing rows.
  Run("insert into user_log (ulog_id, ct_item_id, ip, date_logon, date_logoff, file_name)"
      " values (91001, 2012, '10.0.0.2', '2001-03-06 10:00:00', '2001-03-07 12:30:15', 'b.log'),"
      " (91002, 2011, '10.0.0.1', '2001-03-05 08:00:00', '2001-03-05 09:00:00', 'a.log'),"
      " (91003, 2021, '10.0.0.3', '2001-03-08 00:00:00', null, 'c.log'),"
      " (91004, 2011, '10.0.0.1', '2001-02-01 08:00:00', '2001-02-01 09:00:00', 'old.log')"
      " on conflict do nothing");
  const double from = text::EncodeDate(2001, 3, 1);
  auto archive = [&](double to, const std::string& subst, Variant& list) {
    int32_t rcode = 1;
    kernel_->Call<&IKernel::GetUserListArchive>(from, to, subst, list, rcode);
    return rcode;
  };
  Variant list;
  ASSERT_EQ(archive(text::EncodeDate(2001, 3, 31), "", list), 0);
  std::vector<std::string> ids = ListColumn(list, 0);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"91001", "91002"}));  // 91003 is still open

  // An end just past now admits the open 91003, and the appended condition keeps only these rows,
  // newest logon first: 91003 (8 March), 91001 (6 March), 91002 (5 March).
  ASSERT_EQ(archive(text::Now() + 1, "and u.ulog_id > 91000 order by u.date_logon desc", list), 0);
  EXPECT_EQ(ListColumn(list, 0), (std::vector<std::string>{"91003", "91001", "91002"}));
  core::TAnyArray t = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  const int32_t last = 2;
  // Row 1 is 91001: logon 6 March 10:00:00, logoff 7 March 12:30:15, a span of 1 day 2 hours 30
  // minutes 15 seconds.
  EXPECT_EQ(t.GetValue(last - 1, 8).ToString(), "1 д 2 ч 30 м 15 c");
  EXPECT_EQ(t.GetValue(last - 1, 6).ToString(), "Сидоров  ");
  EXPECT_EQ(t.GetValue(last - 2, 6).ToString(), "Неизвестно Пётр ");
  // Row 2 is 91002, the administrator's contact 2011, with file a.log.
  EXPECT_EQ(t.GetValue(last, 7).ToString(), "Администратор");
  EXPECT_EQ(t.GetValue(last, 9).ToString(), "a.log");

  // The condition may not write: refused, nothing changed.
  for (const char* subst : {"; delete from user_log where ulog_id = 91002",
                            "and u.ulog_id in (select ulog_id from user_log for update)",
                            "and nextval('user_log_ulog_id_seq') > 0"}) {
    SCOPED_TRACE(subst);
    // One condition adds a second statement, one locks rows, one advances a sequence; each must be
    // answered with -201 and an empty list.
    EXPECT_EQ(archive(text::EncodeDate(2001, 3, 31), subst, list), -201);
    EXPECT_TRUE(list.IsEmpty());
  }
  // 91002 still exists, so the delete in the first condition never ran.
  EXPECT_EQ(Run("select count(*) from user_log where ulog_id = 91002"), "1");
  EXPECT_TRUE(ProtocolHas("Ошибка при получении данных из архива : "));
}

TEST_F(UserListsTest, UserListOffListsOnlyTheCallersBranch) {
  int32_t ivanov = -1;
  std::unique_ptr<remote::TKernelStub> other = LogInIvanov(ivanov);
  Variant list;
  int32_t rcode = 1;
  other->Call<&IKernel::QGetUserOff>(list, rcode);
  ASSERT_EQ(rcode, 0);
  core::TAnyArray t = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  ASSERT_EQ(t.TypesCount(), 13);
  // Every column but the date and the uptime (now, and the time since now).
  std::vector<std::string> rows;
  for (int32_t r = 0; r < t.Count(); ++r) {
    std::string row;
    // Columns 3 and 10 are skipped because they change with the time of the call.
    for (int32_t c : {0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12}) row += t.GetValue(r, c).ToString() + "|";
    rows.push_back(row);
    // Both rows must show an uptime under one minute.
    EXPECT_TRUE(t.GetValue(r, 10).ToString().starts_with("0 д 0 ч 0 м "));
  }
  std::sort(rows.begin(), rows.end());  // both are in one department: the order is the database's
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "0|2011||ivanov|Отдел А Иванов Иван Иванович|Администратор|||||0|",
                      "0|2012||sidorov|Отдел А Сидоров    |Администратор|||||0|"}));
  other->Call<&IKernel::DisconnectUser>();

  // The administrator belongs to no department below the top: nobody shares his branch.
  kernel_->Call<&IKernel::QGetUserOff>(list, rcode);
  ASSERT_EQ(rcode, 0);
  EXPECT_TRUE(TableRows(list).empty());
}

TEST_F(UserListsTest, ListsAnswerMinus202BeforeRegistration) {
  // This stub never logs in, so every list call must refuse it with -202; rcode is not reset
  // between calls, so each check relies on the call writing it.
  std::unique_ptr<remote::TKernelStub> fresh = server_.NewKernel();
  Variant list, mem, sessions;
  int32_t rcode = 1;
  fresh->Call<&IKernel::GetServerList>(list, rcode);
  EXPECT_EQ(rcode, -202);
  fresh->Call<&IKernel::GetUserListAll>(list, mem, sessions, rcode);
  EXPECT_EQ(rcode, -202);
  fresh->Call<&IKernel::QGetUserOff>(list, rcode);
  EXPECT_EQ(rcode, -202);
  fresh->Call<&IKernel::GetUserListArchive>(0.0, 1e6, "", list, rcode);
  EXPECT_EQ(rcode, -202);
}

}  // namespace
}  // namespace talvex::kernel
