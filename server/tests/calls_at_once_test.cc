// talvex-server against one user's calls at once, over IIOP: 250 calls on one login's kernel
// from separate connections, the first a client SQL statement that sleeps, are refused at once
// but for that one, while the administrator logs in and the kernel's keep-alive answers; a
// contact's calls in flight over several logins stop at MaxContactCalls while another user's
// go on; requests before any registration (logins that wait for the database) stop at
// MaxUnregisteredCalls for their address only;
// the keep-alive waits on none of the client's sessions; and the refusals' lines in the server
// log are few.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/orb/errors.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/server_process.h"
#include "platform/testing/owner_session.h"
#include "server/provider/tests/provider_request.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using namespace std::chrono_literals;
using orb::testing::GiopReply;
using orb::testing::GiopRequest;
using orb::testing::RawConnection;
using remote::IKernel;

constexpr int kContactCalls = 4;       // MaxContactCalls
constexpr int kUnregisteredCalls = 3;  // MaxUnregisteredCalls
constexpr char kTransient[] = "IDL:omg.org/CORBA/TRANSIENT:1.0";
// Only against a hang: every wait ends as soon as what it waits for is there.
constexpr auto kHang = 60s;

class CallsAtOnceTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    // One login's calls come from more connections than one address may hold by default.
    WriteClientSettings(DwordSetting("MaxContactCalls", kContactCalls) +
                        DwordSetting("MaxUnregisteredCalls", kUnregisteredCalls) +
                        DwordSetting("MaxHostConnections", 0));
    AddContact(3921, "first");
    AddContact(3922, "second");
    StartServer();
  }

  std::unique_ptr<remote::TKernelStub> Client(const std::string& login,
                                              kernel::testing::Registration* made = nullptr) {
    kernel::testing::Registration registration;
    auto kernel = login == "admin" ? LogIn(login, kernel::testing::kAdminPassword, &registration)
                                   : LogIn(login, "secret", &registration);
    EXPECT_EQ(registration.result, 0) << login;
    if (made != nullptr) *made = registration;
    return kernel;
  }

  // Starts client SQL that sleeps `seconds` on `kernel`, on a thread of its own, and waits until
  // the statement runs; the future answers the call's status.
  std::future<int32_t> StartSleep(remote::TKernelStub& kernel, int seconds) {
    const std::string sql = "select pg_sleep(" + std::to_string(seconds) + ") from dual";
    std::future<int32_t> sleeping = std::async(std::launch::async, [&kernel, sql] {
      Variant out, out1;
      int32_t status = 1;
      kernel.Call<&IKernel::Provider_Generic>(provider::testing::Request("SELECTAR", sql), out,
                                              Variant(), out1, -1, status);
      return status;
    });
    const auto until = std::chrono::steady_clock::now() + kHang;
    while (std::stoi(Run("select count(*) from pg_stat_activity where state = 'active' and datname = current_database() and query"
                         " like 'select pg_sleep(" + std::to_string(seconds) + ")%'")) == 0 &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
    return sleeping;
  }

  // What making a kernel answered: "" when it was made, else the failure's text.
  std::string KernelRefusal() {
    try {
      NewKernel();
      return "";
    } catch (const orb::Error& e) {
      return e.what();
    }
  }

  std::unique_ptr<RawConnection> Connect(const std::string& local_address = "") {
    return std::make_unique<RawConnection>("127.0.0.1", port_, local_address);
  }
  // A request of `operation` without arguments to the object under `key`.
  std::string Request(const std::string& key, const char* operation) {
    return GiopRequest(++request_id_, key, operation).Message();
  }
  // The server log's lines that hold `text`.
  std::vector<std::string> LogLinesWith(const std::string& text) const {
    std::vector<std::string> lines;
    for (const std::string& line : Log()) {
      if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // The refusals that the lines holding `text` report: one each, and the counts they carry.
  int RefusalsLogged(const std::string& text) const {
    int refusals = 0;
    static const std::regex more("; с прошлой строки ещё таких же: (\\d+)");
    static const std::regex times("; с прошлой строки таких же: (\\d+)");
    for (const std::string& line : LogLinesWith(text)) {
      std::smatch count;
      if (std::regex_search(line, count, times)) {
        refusals += std::stoi(count[1]);
        continue;
      }
      refusals += 1;
      if (std::regex_search(line, count, more)) refusals += std::stoi(count[1]);
    }
    return refusals;
  }

  uint32_t request_id_ = 0;
};

TEST_F(CallsAtOnceTest, OneLoginsCallsAtOnceOnItsKernelAreRefusedWhileOthersAreAnswered) {
  auto busy = Client("first");
  std::future<int32_t> sleeping = StartSleep(*busy, 300);

  // 249 more calls on the same kernel, each on a connection of its own, all sent before any
  // answer is read: each is refused at once, the sleep goes on.
  constexpr int kOthers = 249;
  const std::string key = orb::testing::AddressOf(busy->object()).key;
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < kOthers; ++i) {
    connections.push_back(Connect());
    connections.back()->Send(Request(key, "Provider_Generic"));
  }
  int refused = 0;
  for (const auto& connection : connections) {
    const std::optional<GiopReply> reply = connection->Receive(kHang);
    ASSERT_TRUE(reply.has_value());
    refused += reply->status == 2 && reply->exception_id == kTransient;
  }
  EXPECT_EQ(refused, kOthers);
  ASSERT_EQ(sleeping.wait_for(0s), std::future_status::timeout);

  // The kernel's keep-alive answers beside its running call; the administrator logs in and
  // another user's call is answered.
  int32_t state = -5;
  busy->Call<&IKernel::UserNotification>(state);
  EXPECT_EQ(state, 0);
  auto admin = Client("admin");
  auto second = Client("second");
  int32_t mail = -1, result = -1;
  second->Call<&IKernel::HasMail>(mail, result);
  EXPECT_EQ(result, 0);

  // The disconnection cancels the running statement and ends the login.
  busy->Call<&IKernel::DisconnectUser>();
  ASSERT_EQ(sleeping.wait_for(kHang), std::future_status::ready);
  EXPECT_NE(sleeping.get(), 0);
  busy->Call<&IKernel::UserNotification>(state);
  EXPECT_EQ(state, 1);

  // A line now and then says how many were refused: every refusal is counted, in few lines.
  const std::string line =
      "Вызов Provider_Generic (контакт 3921, адрес 127.0.0.1) отклонён (TRANSIENT): объект ещё "
      "выполняет Provider_Generic";
  const auto until = std::chrono::steady_clock::now() + kHang;
  while (RefusalsLogged(line) < kOthers && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(RefusalsLogged(line), kOthers);
  EXPECT_LE(LogLinesWith(line).size(), 5u);
  for (const std::string& logged : LogLinesWith(line)) {
    EXPECT_TRUE(logged.starts_with("!|")) << logged;  // a warning
  }
}

// The keep-alive waits on none of its client's sessions: not on the statement its kernel runs,
// nor on another object's look at the session that waits behind that statement.
TEST_F(CallsAtOnceTest, TheKeepAliveWaitsOnNoSessionOfItsClient) {
  kernel::testing::Registration login;
  auto kernel = Client("first", &login);
  std::future<int32_t> sleeping = StartSleep(*kernel, 301);
  std::unique_ptr<orb::Stub> object = NewObject("DocFormz", remote::kDocFormzIid);
  auto& docformz = dynamic_cast<remote::TDocFormzStub&>(*object);
  // Its registration probes the client's "Kernel" session, which waits for the statement.
  std::future<int32_t> joining = std::async(std::launch::async, [&] {
    int32_t result = 1;
    docformz.Call<&remote::IDocFormz::RegisterUser>(login.usernum, 3921, 0, result);
    return result;
  });
  std::this_thread::sleep_for(500ms);  // lets the probe start: nothing is measured
  std::future<int32_t> notified = std::async(std::launch::async, [&] {
    int32_t state = -5;
    kernel->Call<&IKernel::UserNotification>(state);
    return state;
  });
  ASSERT_EQ(notified.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(notified.get(), 0);
  EXPECT_EQ(joining.wait_for(0s), std::future_status::timeout);  // still behind the statement

  kernel->Call<&IKernel::DisconnectUser>();
  ASSERT_EQ(sleeping.wait_for(kHang), std::future_status::ready);
  EXPECT_NE(sleeping.get(), 0);
  ASSERT_EQ(joining.wait_for(kHang), std::future_status::ready);
}

TEST_F(CallsAtOnceTest, AContactsCallsOverItsLoginsStopAtItsBoundWhileAnotherUsersGoOn) {
  std::vector<std::unique_ptr<remote::TKernelStub>> logins;
  std::vector<std::future<int32_t>> sleeps;
  for (int i = 0; i < kContactCalls; ++i) {
    logins.push_back(Client("first"));
    sleeps.push_back(StartSleep(*logins.back(), 200 + i));
  }
  // One more login of the contact: it logs in (no contact's call before registration), but its
  // call is refused while its keep-alive answers.
  auto more = Client("first");
  const auto connection = Connect();
  connection->Send(Request(orb::testing::AddressOf(more->object()).key, "HasMail"));
  const std::optional<GiopReply> refused = connection->Receive(kHang);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->exception_id, "IDL:omg.org/CORBA/NO_RESOURCES:1.0");
  int32_t mail = -1, result = -1;
  EXPECT_EQ(more->Call<&IKernel::HasMail>(mail, result), orb::kStubFailure);
  int32_t state = -5;
  more->Call<&IKernel::UserNotification>(state);
  EXPECT_EQ(state, 0);
  auto second = Client("second");
  second->Call<&IKernel::HasMail>(mail, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(LogLinesWith("Вызов HasMail (контакт 3921, адрес 127.0.0.1) отклонён (NO_RESOURCES): "
                         "предел вызовов контакта, выполняемых одновременно, — 4")
                .size(),
            1u);

  // Each login's disconnection ends its sleep; the contact's places come back with them.
  for (std::size_t i = 0; i < logins.size(); ++i) {
    logins[i]->Call<&IKernel::DisconnectUser>();
    ASSERT_EQ(sleeps[i].wait_for(kHang), std::future_status::ready);
    EXPECT_NE(sleeps[i].get(), 0);
  }
  more->Call<&IKernel::HasMail>(mail, result);
  EXPECT_EQ(result, 0);
}

TEST_F(CallsAtOnceTest, RequestsBeforeRegistrationStopAtTheirAddressesBound) {
  // Logins that wait for the log of logins hold the address's places while they run.
  db::Session holder;
  LogOnAsOwner(holder, database_.conninfo());
  db::Query lock(&holder);
  lock.SetSQL("lock table user_log in share mode");
  lock.Execute();
  std::vector<std::future<int32_t>> logins;
  for (int i = 0; i < kUnregisteredCalls; ++i) {
    logins.push_back(std::async(std::launch::async, [this] {
      // A login's next request may come before its last one has given its place back (held
      // until its reply is written) and be refused: it then logs in again, as a client would.
      kernel::testing::Registration registration;
      for (int attempt = 0; attempt < 5 && registration.result == 1; ++attempt) {
        registration = {};
        try {
          auto kernel = LogIn("first", "secret", &registration);
        } catch (const orb::Error&) {
          // Its kernel was refused: the next attempt asks again.
        }
      }
      return registration.result;
    }));
  }
  // Once every login waits on the log, their places are all taken; asked before, a new kernel
  // could take the place a login's own CreateInstance needs, and refuse that login instead.
  db::Session watcher;
  LogOnAsOwner(watcher, database_.conninfo());
  db::Query waiting(&watcher);
  waiting.SetSQL(
      "select count(*) as n from pg_catalog.pg_locks"
      " where not granted and relation = 'user_log'::regclass"
      " and database = (select oid from pg_database where datname = current_database())");
  const auto until = std::chrono::steady_clock::now() + kHang;
  for (;;) {
    waiting.Execute();
    if (waiting.Field("N").AsInteger() >= kUnregisteredCalls || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(KernelRefusal(), "CreateInstance failed: TRANSIENT");
  EXPECT_FALSE(LogLinesWith("Запрос CreateInstance (адрес 127.0.0.1) отклонён (TRANSIENT): предел "
                            "запросов с одного адреса без зарегистрированного клиента, "
                            "выполняемых одновременно, — 3")
                   .empty());
  // Another address makes its kernel as ever.
  const auto elsewhere = Connect("127.0.0.2");
  GiopRequest create(++request_id_, "KernelFactory", "CreateInstance");
  create.body().String("Kernel");
  elsewhere->Send(create.Message());
  const std::optional<GiopReply> made = elsewhere->Receive(kHang);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->status, 0u) << made->exception_id;

  // The logins go on once the log is free, and their places come back.
  holder.Rollback();
  for (auto& login : logins) {
    ASSERT_EQ(login.wait_for(kHang), std::future_status::ready);
    EXPECT_EQ(login.get(), 0);
  }
  EXPECT_EQ(KernelRefusal(), "");
}

}  // namespace
}  // namespace talvex::testing
