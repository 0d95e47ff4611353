// Login, registration, keep-alive, disconnection and the plug-in road, over IIOP against the
// test server and its database.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/orb/stub.h"
#include "platform/orb/testing/raw_giop.h"
#include "server/core/tables/any_array.h"
#include "server/core/packages/documents_package.h"
#include "server/core/sessions/registration_key.h"
#include "server/kernel/login_handshake.h"
#include "server/kernel/login_warm_up.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;
using remote::IKernel;
using testing::HasLine;
using testing::KernelServer;
using testing::LogIn;

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.WriteSettings(); }

  // One value of the database, as text.
  std::string Select(const std::string& sql) {
    db::Query q(&server_.Db());
    q.SetSQL(sql);
    q.Execute();
    std::string value = q.Eof() ? "" : q.Field(0).AsString();
    q.Close();
    server_.Db().Commit();
    return value;
  }

  // Asks again for up to two seconds while the answer is not `expected` (a backend that was
  // told to end takes a moment to leave the activity list).
  std::string WaitForCount(const std::string& sql, const std::string& expected) {
    std::string value = Select(sql);
    for (int i = 0; i < 40 && value != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      value = Select(sql);
    }
    return value;
  }

  // RegisterUserL made by hand and sent from the local address `from`; its RCode, or a
  // failure of the test when the call failed.
  int32_t RegisterUserLFrom(const std::string& from, remote::TKernelStub& plugin, int32_t userid,
                            int32_t usernum) {
    const orb::testing::ObjectAddress address = orb::testing::AddressOf(plugin.object());
    orb::testing::RawConnection connection(address.host, address.port, from);
    orb::testing::GiopRequest request(1, address.key, "RegisterUserL");
    request.body().Long(userid);
    request.body().Long(usernum);
    request.body().Long(0);
    connection.Send(request.Message());
    std::optional<orb::testing::GiopReply> reply = connection.Receive(std::chrono::seconds(10));
    if (!reply || reply->status != 0) {
      ADD_FAILURE() << "RegisterUserL from " << from << " failed";
      return 1;
    }
    return reply->LongAt(0);
  }

  int32_t Notify(remote::TKernelStub& kernel) {
    int32_t result = 5;
    kernel.Call<&IKernel::UserNotification>(result);
    return result;
  }

  KernelServer& server_ = KernelServer::Get();
};

TEST_F(RegistrationTest, CorrectDigestRegistersAndAnswersTheLoginInfoRow) {
  auto kernel = server_.NewKernel();
  testing::Registration r = LogIn(*kernel, "ADMIN", testing::kAdminPassword);  // any case
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.schema_id, 0);
  ASSERT_TRUE(r.info.IsByteArray());
  core::TAnyArray row = core::TAnyArray::CreateFromVariant(r.info, true, core::NullAware::kOn);
  ASSERT_EQ(row.Count(), 1);
  ASSERT_EQ(row.TypesCount(), 13);
  EXPECT_GE(r.usernum, 0);
  EXPECT_EQ(row.GetValue(0, 1).ToInt32(), 1002);
  EXPECT_EQ(row.GetValue(0, 2).ToString(), "Администратор");
  EXPECT_EQ(row.GetValue(0, 3).ToInt32(), 1001);
  EXPECT_EQ(row.GetValue(0, 4).ToString(), "Организация");
  EXPECT_EQ(row.GetValue(0, 5).ToInt32(), 1001);
  EXPECT_EQ(row.GetValue(0, 6).ToString(), "Организация");
  EXPECT_EQ(row.GetValue(0, 7).ToInt32(), 1);
  EXPECT_EQ(row.GetValue(0, 8).ToString(), "Администратор");
  core::TAnyArray& workstations = row.GetNested(0, 9);
  ASSERT_EQ(workstations.Count(), 1);
  EXPECT_EQ(workstations.GetValue(0, 0).ToInt32(), 1);
  EXPECT_EQ(workstations.GetValue(0, 1).ToInt32(), 1);
  EXPECT_EQ(row.GetValue(0, 10).ToString(), "Локальная база");
  EXPECT_EQ(row.GetValue(0, 11).ToInt32(), 847);
  EXPECT_EQ(row.GetValue(0, 12).ToString(), "Организация");
  EXPECT_EQ(Notify(*kernel), 0);

  // The registration's user_log row, and the client's session labelled with its id.
  const std::string n = std::to_string(r.usernum);
  const std::string ulog_id =
      Select("select ulog_id from user_log where usernum = " + n + " order by ulog_id desc");
  ASSERT_FALSE(ulog_id.empty());
  EXPECT_EQ(Select("select ct_item_id || ' ' || ip from user_log where ulog_id = " + ulog_id),
            "1002 127.0.0.1");
  EXPECT_EQ(Select("select module || ' ' || action from v$session where sid = (select sid "
                   "from user_log where ulog_id = " + ulog_id + ")"),
            "QOR " + ulog_id);

  const std::vector<std::string> protocol =
      testing::LogLines(testing::ProtocolFile(server_.Db(), r.usernum));
  EXPECT_TRUE(HasLine(protocol, '?',
                      "00 Выполнено: Пользователь : admin. Регистрация под номером " + n + "."));
  EXPECT_TRUE(HasLine(protocol, '?',
                      "00 Выполнено: Пользователь : admin. Номер версии сервера 6.5.5.7 .. "
                      "Номер версии клиента 6.5.5.7 ."));
}

// A session warmed for the next login holds nothing of it: no user_log row, no registered
// user in DOCUMENTS, no labels; it stays logged on with no transaction open, the login's
// statements prepared.
TEST_F(RegistrationTest, AWarmedSessionKeepsNothingOfTheLoginItRehearsed) {
  const std::string rows = Select("select count(*) from user_log");
  core::TakeRegistrationKeysAtLogOn();  // as the server does at start
  db::Session warm;
  warm.LogOn(talvex::testing::ServerRole(), "", server_.Conninfo());
  WarmUpLoginSession(warm);
  ASSERT_TRUE(warm.Connected());
  db::Query prepared(&warm);
  prepared.SetSQL("select string_agg(statement, '|') from pg_prepared_statements");
  prepared.Execute();
  for (const char* text : {"login_register_user", "set_module(", "set_client_info(", "V$MYSTAT"}) {
    EXPECT_NE(prepared.Field(0).AsString().find(text), std::string::npos) << text;
  }
  EXPECT_EQ(Select("select count(*) from user_log"), rows);
  EXPECT_EQ(Select("select coalesce(module, '-') || coalesce(action, '-') || coalesce(client_info, '-')"
                   " from v$session where sid = " + std::to_string(warm.Sid())),
            "---");
  db::Query registered(&warm);
  registered.SetSQL("select documents.registered_user_id() from dual");
  try {
    registered.Execute();
    ADD_FAILURE() << "a user is registered on the warmed session";
  } catch (const db::OracleError& e) {
    EXPECT_NE(std::string(e.what()).find("ORA-20007: user must be registred"), std::string::npos) << e.what();
  }
  warm.Rollback();
  // A login on it registers its own user there.
  auto documents = core::WrapperOn<core::TDocumentsPackage>(&warm);
  documents->RegisterUser(1002, 1);
  registered.Execute();
  EXPECT_EQ(registered.Field(0).AsInteger(), 1002);
}

TEST_F(RegistrationTest, RefusalsAnswerTheirStatusesAndLogLines) {
  const std::string good = testing::kAdminPassword;
  struct Case {
    const char* what;
    const char* greeted_login;
    const char* greeted_address;
    const char* login;
    const char* address;
    std::string password;
    const char* line;  // the server log's '!' line
  } cases[] = {
      {"another login", "admin", "10.1.1.1", "Admin", "10.1.1.1", good,
       "Пользователь : Admin. Не пройдена предрегистрация."},
      {"another address", "admin", "10.1.1.1", "admin", "10.1.1.2", good,
       "Пользователь : admin. Не пройдена предрегистрация."},
      {"wrong digest", "admin", "10.1.1.1", "admin", "10.1.1.1", "not the password",
       "Пользователь : admin. В регистрации отказано."},
      {"unknown login", "nobody", "10.1.1.1", "nobody", "10.1.1.1", good,
       "Пользователь : nobody. В регистрации отказано."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto kernel = server_.NewKernel();
    std::string timestamp;
    int32_t result = 1;
    kernel->Call<&IKernel::WellcomeNN>(c.greeted_login, c.greeted_address, "6.5.5.7", timestamp,
                                       0, 1, "", result);
    ASSERT_EQ(result, 0);
    const std::size_t log = server_.LogSize();
    Variant info;
    int32_t schema = 0;
    kernel->Call<&IKernel::RegisterUser>(
        c.login, LoginDigest(c.password, testing::kTestHandshakeKey + timestamp), c.address,
        "6.5.5.7", 0, info, 1, schema, "", "", result);
    EXPECT_EQ(result, -202);
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_TRUE(HasLine(server_.Log(log), '!', c.line));

    // Each of these refusals ends the pre-registration: the right digest does not help now.
    kernel->Call<&IKernel::RegisterUser>(
        c.greeted_login, LoginDigest(good, testing::kTestHandshakeKey + timestamp),
        c.greeted_address, "6.5.5.7", 0, info, 1, schema, "", "", result);
    EXPECT_EQ(result, -202);
    EXPECT_EQ(Notify(*kernel), -1);
  }
}

TEST_F(RegistrationTest, AClientsLoginReachesTheLogCutAndEscaped) {
  struct Case {
    std::string login;
    std::string shown;  // as the one line of the refusal shows it
  } cases[] = {
      // As long as a request before registration may carry (64 KiB, two octets a character).
      {std::string(30000, 'x'), std::string(256, 'x') + "…[обрезано, всего символов: 30000]"},
      {"evil\x1B[2J\r\n? 10-Dec-2026 10:00:00 forged",
       "evil\\x1B[2J\\r\\n? 10-Dec-2026 10:00:00 forged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    auto kernel = server_.NewKernel();
    const std::size_t log = server_.LogSize();
    const auto log_bytes = [&] {
      std::uintmax_t bytes = 0;
      for (const fs::directory_entry& entry : fs::directory_iterator(server_.dir() / "log")) {
        if (entry.path().extension() == ".log") bytes += entry.file_size();
      }
      return bytes;
    };
    const std::uintmax_t bytes = log_bytes();
    Variant info;
    int32_t schema = 0, result = 1;
    kernel->Call<&IKernel::RegisterUser>(c.login, "digest", "127.0.0.1", "6.5.5.7", 0, info, 1,
                                         schema, "", "", result);
    EXPECT_EQ(result, -202);  // never greeted
    ASSERT_LT(log_bytes() - bytes, 1024u);  // first: the line reader is not made for a megabyte
    EXPECT_EQ(server_.Log(log), std::vector<std::string>{"!|Пользователь : " + c.shown +
                                                         ". Не пройдена предрегистрация."});
  }
  // A megabyte is refused before it is read: the call fails and nothing is logged.
  auto kernel = server_.NewKernel();
  const std::size_t log = server_.LogSize();
  Variant info;
  int32_t schema = 0, result = 1;
  EXPECT_EQ(kernel->Call<&IKernel::RegisterUser>(std::string(1 << 20, 'x'), "digest",
                                                 "127.0.0.1", "6.5.5.7", 0, info, 1, schema, "",
                                                 "", result),
            orb::kStubFailure);
  EXPECT_EQ(server_.LogSize(), log);
}

TEST_F(RegistrationTest, OnlyTheLatestChallengeOfAPendingGreetingCounts) {
  auto kernel = server_.NewKernel();
  Variant info;
  int32_t schema = 0, result = 1;
  const std::size_t log = server_.LogSize();
  kernel->Call<&IKernel::RegisterUser>("admin", "digest", "127.0.0.1", "6.5.5.7", 0, info, 1,
                                       schema, "", "", result);
  EXPECT_EQ(result, -202);  // no greeting at all
  EXPECT_TRUE(HasLine(server_.Log(log), '!', "Пользователь : admin. Не пройдена предрегистрация."));

  std::string first, second;
  kernel->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.5.5.7", first, 0, 1, "", result);
  kernel->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.5.5.7", second, 0, 1, "", result);
  kernel->Call<&IKernel::RegisterUser>(
      "admin", LoginDigest(testing::kAdminPassword, testing::kTestHandshakeKey + first),
      "127.0.0.1", "6.5.5.7", 0, info, 1, schema, "", "", result);
  EXPECT_EQ(result, -202);  // stale

  kernel->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.5.5.7", second, 0, 1, "", result);
  const std::string digest =
      LoginDigest(testing::kAdminPassword, testing::kTestHandshakeKey + second);
  kernel->Call<&IKernel::RegisterUser>("admin", digest, "127.0.0.1", "6.5.5.7", 0, info, 1,
                                       schema, "", "", result);
  EXPECT_EQ(result, 0);
  // A registration used its greeting up.
  kernel->Call<&IKernel::RegisterUser>("admin", digest, "127.0.0.1", "6.5.5.7", 0, info, 1,
                                       schema, "", "", result);
  EXPECT_EQ(result, -202);
  EXPECT_EQ(Notify(*kernel), 0);  // the first registration goes on
}

TEST_F(RegistrationTest, AContactWithoutAStoredPasswordCannotLogIn) {
  db::Query q(&server_.Db());
  q.SetSQL("insert into clients_tree (ct_item_id, parent, display) values (50, 1001, 'Без пароля')");
  q.Execute();
  q.SetSQL("insert into contacts (ct_item_id, login, password, user_role) "
           "values (50, 'nopass', NULL, 847)");
  q.Execute();
  server_.Db().Commit();
  auto kernel = server_.NewKernel();
  EXPECT_EQ(LogIn(*kernel, "nopass", "").result, -202);
}

TEST_F(RegistrationTest, WindowsAccountsAreRefusedUnlessTheSettingsAllowThem) {
  db::Query q(&server_.Db());
  q.SetSQL("insert into clients_tree (ct_item_id, parent, display) values (51, 1001, 'Петров')");
  q.Execute();
  q.SetSQL("insert into contacts (ct_item_id, login, password, user_role, winlogon, winuser,"
           " windomain) values (51, 'petrov', 'secret', 847, 1, 'PETROV', 'OFFICE')");
  q.Execute();
  server_.Db().Commit();

  const auto windows_login = [&](int32_t checkuser, const std::string& password) {
    auto kernel = server_.NewKernel();
    std::string timestamp;
    int32_t result = 1, schema = 0;
    kernel->Call<&IKernel::WellcomeNN>("petrov", "10.2.2.2", "6.5.5.7", timestamp, 0, 1, "",
                                       result);
    Variant info;
    const std::string sent = password == "digest"
                                 ? LoginDigest("secret", testing::kTestHandshakeKey + timestamp)
                                 : password;
    kernel->Call<&IKernel::RegisterUser>("petrov", sent, "10.2.2.2", "6.5.5.7", checkuser, info,
                                         1, schema, "petrov", "office", result);
    return result;
  };
  std::size_t log = server_.LogSize();
  EXPECT_EQ(windows_login(1, "anything"), -202);
  EXPECT_TRUE(HasLine(server_.Log(log), '!',
                      "Пользователь : petrov. Вход по учетной записи Windows запрещен "
                      "настройками сервера (WindowsLogon). В регистрации отказано."));

  server_.WriteSettings("\"WindowsLogon\"=\"1\"");
  EXPECT_EQ(windows_login(1, "anything"), 0);   // the account vouches
  EXPECT_EQ(windows_login(2, "anything"), -202);  // found by account, password still checked
  EXPECT_EQ(windows_login(2, "digest"), 0);
}

TEST_F(RegistrationTest, VersionChecksOfTheRegistration) {
  struct Case {
    const char* version;
    int32_t vc;
    int32_t result;
    bool info;
  } cases[] = {
      {"6.5.5.8", 1, -689, true},  {"6.4.5.7", 1, -690, false}, {"6.5.5.8", 0, 0, true},
      {"6.4.5.7", 256, 0, true},   {"6", 1, -690, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " vc " + std::to_string(c.vc));
    const std::string rows_before = Select("select count(*) from user_log");
    auto kernel = server_.NewKernel();
    testing::Registration r = LogIn(*kernel, "admin", testing::kAdminPassword, c.version, c.vc);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.info.IsByteArray(), c.info);
    if (c.result == -690) {
      // Nothing is left behind, and the client may retry with its greeting.
      EXPECT_EQ(Select("select count(*) from user_log"), rows_before);
      EXPECT_EQ(Notify(*kernel), -1);
    }
  }
}

TEST_F(RegistrationTest, SilentClientIsDroppedByTheSweepAndLearnsItOnKeepAlive) {
  auto kernel = server_.NewKernel();
  testing::Registration r = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(r.result, 0);
  auto idle = server_.NewKernel();  // a kernel that never registered
  EXPECT_EQ(Notify(*idle), -1);

  int32_t dropped = 0;
  server_.Control().Call<&testing::IKernelControl::Sweep>(241, dropped);
  EXPECT_EQ(Notify(*kernel), 0);  // still allowed; the keep-alive starts the count anew
  server_.Control().Call<&testing::IKernelControl::Sweep>(242, dropped);
  EXPECT_GE(dropped, 1);
  EXPECT_EQ(Notify(*kernel), 2);
  const std::string file = testing::ProtocolFile(server_.Db(), r.usernum);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(file.substr(0, file.size() - 4) + "done"));
  // Its sessions went with it; operations are refused now.
  int32_t number = 0;
  kernel->Call<&IKernel::DocFGetNumSession>(number);
  EXPECT_EQ(number, -202);
}

TEST_F(RegistrationTest, DisconnectFinishesTheProtocolAndLogsOffEverySession) {
  auto kernel = server_.NewKernel();
  testing::Registration r = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(r.result, 0);
  int32_t number = 0;
  kernel->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  const std::string n = std::to_string(r.usernum);
  const std::string ulog_id =
      Select("select ulog_id from user_log where usernum = " + n + " order by ulog_id desc");
  // "Kernel" and "DocFormz1" carry the registration's id as their action.
  EXPECT_EQ(Select("select count(*) from v$session where action = '" + ulog_id + "'"), "2");

  kernel->Call<&IKernel::DisconnectUser>();
  EXPECT_EQ(Notify(*kernel), 1);
  EXPECT_EQ(WaitForCount("select count(*) from v$session where action = '" + ulog_id + "'", "0"),
            "0");
  EXPECT_EQ(Select("select count(*) from user_log where ulog_id = " + ulog_id +
                   " and date_logoff is not null"),
            "1");
  const std::string file = testing::ProtocolFile(server_.Db(), r.usernum);
  const std::string finished = file.substr(0, file.size() - 4) + "done";
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(fs::exists(finished));
  EXPECT_TRUE(HasLine(testing::LogLines(finished), '?', "Завершние работы"));

  // The object may register again: its statements, which let go of what they had made for the
  // registration that ended, run anew.
  testing::Registration again = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(again.result, 0);
  EXPECT_NE(again.usernum, r.usernum);
  core::TAnyArray row = core::TAnyArray::CreateFromVariant(again.info, true, core::NullAware::kOn);
  EXPECT_EQ(row.GetValue(0, 2).ToString(), "Администратор");
  EXPECT_EQ(row.GetNested(0, 9).Count(), 1);
  kernel->Call<&IKernel::DocFGetNumSession>(number);
  EXPECT_EQ(number, 2);  // the object's count goes on
  EXPECT_EQ(Notify(*kernel), 0);
}

TEST_F(RegistrationTest, PluginRoadJoinsOnlyAnActiveEntryOfThatUser) {
  auto kernel = server_.NewKernel();
  testing::Registration r = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(r.result, 0);

  auto plugin = server_.NewKernel();
  int32_t rcode = 1;
  std::size_t log = server_.LogSize();
  plugin->Call<&IKernel::RegisterUserL>(3, r.usernum, 0, rcode);
  EXPECT_EQ(rcode, -202);  // entry of another user
  EXPECT_TRUE(HasLine(server_.Log(log), '!',
                      "Пользователь 3. Регистрация плагина отклонена: номер " +
                          std::to_string(r.usernum) +
                          " не принадлежит активному клиенту этого пользователя на адресе "
                          "127.0.0.1."));
  plugin->Call<&IKernel::RegisterUserL>(1002, 100000, 0, rcode);
  EXPECT_EQ(rcode, -202);  // no such entry
  plugin->Call<&IKernel::CheckSchemaID>(0, rcode);
  EXPECT_EQ(rcode, -202);  // not registered

  plugin->Call<&IKernel::RegisterUserL>(1002, r.usernum, 0, rcode);
  EXPECT_EQ(rcode, 0);
  plugin->Call<&IKernel::CheckSchemaID>(0, rcode);
  EXPECT_EQ(rcode, 0);
  plugin->Call<&IKernel::CheckSchemaID>(7, rcode);
  EXPECT_EQ(rcode, -100);  // no such service

  // A plug-in's disconnection ends the client's whole registration.
  plugin->Call<&IKernel::DisconnectUser>();
  EXPECT_EQ(Notify(*kernel), 1);
  plugin->Call<&IKernel::RegisterUserL>(1002, r.usernum, 0, rcode);
  EXPECT_EQ(rcode, -202);  // the entry is no longer active
}

// The service test used to log on to the service on every call. Backends of the database are
// counted all the while a hundred tests run: none comes and goes.
TEST_F(RegistrationTest, ServiceTestOpensNoConnection) {
  auto kernel = server_.NewKernel();
  ASSERT_EQ(LogIn(*kernel, "admin", testing::kAdminPassword).result, 0);
  int32_t rcode = 1;
  kernel->Call<&IKernel::CheckSchemaID>(0, rcode);
  ASSERT_EQ(rcode, 0);

  db::Session watcher;
  watcher.LogOn(server_.Db().LogonUsername(), "", server_.Db().LogonDatabase());
  const auto backends = [&watcher] {
    db::Query q(&watcher);
    q.SetSQL("select count(*) from pg_stat_activity where datname = current_database()");
    q.Execute();
    return q.Field(0).AsInteger();
  };
  // The warm sessions taken by earlier logins are made again in the background, and a backend
  // still authenticating has no database yet: measure once their number held still for five
  // looks in a row (a busy machine takes a second for one warm session).
  std::int64_t before = backends();
  for (int i = 0, steady = 0; i < 100 && steady < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::int64_t now = backends();
    steady = now == before ? steady + 1 : 0;
    before = now;
  }
  std::atomic<bool> done{false};
  std::int64_t most = before, least = before;
  std::thread watch([&] {
    while (!done) {
      const std::int64_t n = backends();
      most = std::max(most, n);
      least = std::min(least, n);
    }
  });
  for (int i = 0; i < 100; ++i) {
    kernel->Call<&IKernel::CheckSchemaID>(0, rcode);
    EXPECT_EQ(rcode, 0);
  }
  done = true;
  watch.join();
  EXPECT_EQ(most, before);
  EXPECT_EQ(least, before);
}

TEST_F(RegistrationTest, PluginRoadJoinsOnlyFromTheHostOfTheClientsKernelConnection) {
  auto kernel = server_.NewKernel();
  testing::Registration r = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(r.result, 0);
  auto plugin = server_.NewKernel();
  std::size_t log = server_.LogSize();
  EXPECT_EQ(RegisterUserLFrom("127.0.0.2", *plugin, 1002, r.usernum), -202);
  EXPECT_TRUE(HasLine(server_.Log(log), '!',
                      "Пользователь 1002. Регистрация плагина отклонена: номер " +
                          std::to_string(r.usernum) +
                          " не принадлежит активному клиенту этого пользователя на адресе "
                          "127.0.0.2."));
  int32_t rcode = 1;
  plugin->Call<&IKernel::CheckSchemaID>(0, rcode);
  EXPECT_EQ(rcode, -202);  // not registered

  EXPECT_EQ(RegisterUserLFrom("127.0.0.1", *plugin, 1002, r.usernum), 0);
  plugin->Call<&IKernel::CheckSchemaID>(0, rcode);
  EXPECT_EQ(rcode, 0);
}

TEST_F(RegistrationTest, AHostRefusedFiveTimesWithinAMinuteIsRefusedUnseenForAMinute) {
  auto kernel = server_.NewKernel();
  testing::Registration r = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(r.result, 0);
  auto plugin = server_.NewKernel();
  const auto lines_naming = [&](std::size_t from) {
    std::size_t n = 0;
    for (const std::string& line : server_.Log(from)) {
      n += line.find("127.0.0.3") != std::string::npos;
    }
    return n;
  };
  std::size_t log = server_.LogSize();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(RegisterUserLFrom("127.0.0.3", *plugin, 1002, r.usernum), -202);
  }
  EXPECT_TRUE(HasLine(server_.Log(log), '!',
                      "Адрес 127.0.0.3: 5 отказов в присоединении к регистрации за минуту. "
                      "Присоединение с этого адреса отклоняется без проверки в течение минуты."));
  EXPECT_EQ(lines_naming(log), 6u);  // five refusals and the block, once

  log = server_.LogSize();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(RegisterUserLFrom("127.0.0.3", *plugin, 1002, r.usernum), -202);
  }
  EXPECT_EQ(lines_naming(log), 0u);  // refused without looking, and without a word
  EXPECT_EQ(RegisterUserLFrom("127.0.0.1", *plugin, 1002, r.usernum), 0);
}

TEST_F(RegistrationTest, ASecondRegistrationEndsTheFirst) {
  auto kernel = server_.NewKernel();
  testing::Registration first = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(first.result, 0);
  auto plugin = server_.NewKernel();  // watches the first registration's entry
  int32_t rcode = 1;
  plugin->Call<&IKernel::RegisterUserL>(1002, first.usernum, 0, rcode);
  ASSERT_EQ(rcode, 0);

  testing::Registration second = LogIn(*kernel, "admin", testing::kAdminPassword);
  ASSERT_EQ(second.result, 0);
  EXPECT_NE(second.usernum, first.usernum);
  EXPECT_EQ(Notify(*plugin), 1);  // the first entry was logged off with its sessions
  EXPECT_EQ(Notify(*kernel), 0);
  EXPECT_EQ(Select("select count(*) from user_log where usernum = " +
                   std::to_string(first.usernum) + " and date_logoff is not null"),
            "1");
}

TEST_F(RegistrationTest, DownloadAfterRegistrationReadsTheAccountsFolder) {
  auto kernel = server_.NewKernel();
  ASSERT_EQ(LogIn(*kernel, "admin", testing::kAdminPassword).result, 0);
  std::ofstream(server_.DownloadFolder(testing::KernelServer::AccountUpdates()) / "client.exe") << "account's";
  server_.WriteSettings("\"OracleDir\"=\"UPDATES\"\n\"ClentExeName\"=\"client.exe\"");
  Variant list;
  std::string fname;
  int32_t rcode = 1;
  kernel->Call<&IKernel::DownLoadVersion>(list, fname, rcode);
  ASSERT_EQ(rcode, 0);
  EXPECT_EQ(std::string(list.Bytes().begin(), list.Bytes().end()), "account's");
}

}  // namespace
}  // namespace talvex::kernel
