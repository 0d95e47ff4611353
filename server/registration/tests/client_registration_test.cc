// Joining a client's registration, in process: the registry, the session manager and a
// database of the suite's own, with the caller's address set as the broker sets it.
#include "server/registration/client_registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/db/session.h"
#include "platform/orb/caller.h"
#include "platform/testing/test_database.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/settings/settings.h"
#include "server/core/users/tests/users_test_support.h"
#include "server/core/users/users_registry.h"

namespace talvex::registration {
namespace {

// The test database is made once per suite; the registry and the session manager are made fresh
// for each test.
class ClientRegistrationTest : public core::testing::UsersFolderTest {
 protected:
  static void SetUpTestSuite() { database_ = std::make_unique<talvex::testing::TestDatabase>(); }
  static void TearDownTestSuite() { database_.reset(); }

  void SetUp() override {
    UsersFolderTest::SetUp();
    // Writes a settings file in registry-export form. The main key and service "a" both name the
    // suite database's conninfo and the server role, so sessions connect to that database.
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";
    std::ofstream(dir_ / "talvex.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << key << "]\n\"ServiceName\"=\"" << database_->conninfo()
        << "\"\n\"UserName\"=\"" + talvex::testing::ServerRole() + "\"\n"
        << key << "\\SERVICES\\a]\n\"Descr\"=\"Main\"\n\"ServiceName\"=\"" << database_->conninfo()
        << "\"\n\"UserName\"=\"" + talvex::testing::ServerRole() + "\"\n";
    core::SetSettingsFile(dir_ / "talvex.reg");
    // Session manager and registry are wired to each other, then installed as the process-wide
    // instances that Join reaches through OSCM and UsrMgr.
    oscm_ = std::make_unique<core::TOSCM>();
    users_ = std::make_unique<core::TUsers>(Root(), oscm_.get());
    oscm_->SetUsers(users_.get());
    core::SetOSCM(oscm_.get());
    core::SetUsrMgr(users_.get());
    // A client registered by its kernel from 127.0.0.5, holding its "Kernel" session.
    client_ = users_->AddUser(1002, "admin", "", "", 0, "");
    users_->SetPeerHost(client_, "127.0.0.5");
    // This holds the "Kernel" session under connection 0, which is the only connection id a join
    // can find.
    kernel_ = oscm_->GetSession(client_, "Kernel", 0);
  }
  void TearDown() override {
    // The globals are cleared before the objects are destroyed, so nothing can reach a freed
    // registry or manager through them.
    core::SetOSCM(nullptr);
    core::SetUsrMgr(nullptr);
    kernel_.reset();
    users_.reset();
    oscm_.reset();
    UsersFolderTest::TearDown();
  }

  bool JoinFrom(const char* address, ClientRegistration& r, int32_t user_num, int32_t contact_id,
                int32_t connection_id = 0) {
    orb::CallerScope caller(address);
    return r.Join(user_num, contact_id, connection_id, "Тест");
  }

  static inline std::unique_ptr<talvex::testing::TestDatabase> database_;
  std::unique_ptr<core::TOSCM> oscm_;
  std::unique_ptr<core::TUsers> users_;
  int client_ = -1;
  std::shared_ptr<db::Session> kernel_;
};

TEST_F(ClientRegistrationTest, JoinsTheKernelsSessionOnlyForItsClientFromItsHost) {
  // Each refused case changes exactly one of contact, entry, host or connection from the accepted
  // join.
  const struct {
    const char* address;
    int32_t user_num_offset;
    int32_t contact_id;
    int32_t connection_id;
  } refused[] = {
      {"giop:tcp:127.0.0.5:1", 0, 1003, 0},  // another contact
      {"giop:tcp:127.0.0.5:1", 1, 1002, 0},  // no such entry
      {"giop:tcp:127.0.0.6:1", 0, 1002, 0},  // another host
      {"giop:tcp:127.0.0.5:1", 0, 1002, 1},  // a connection the client holds no session for
  };
  const std::size_t entries = users_->GetCount();
  for (const auto& r : refused) {
    ClientRegistration registration;
    EXPECT_FALSE(JoinFrom(r.address, registration, client_ + r.user_num_offset, r.contact_id,
                          r.connection_id))
        << r.address << " " << r.contact_id << " " << r.connection_id;
    EXPECT_EQ(registration.session(), nullptr);
    // A refused object keeps user number -1, so Notify answers -1 and ClientGone is true.
    EXPECT_EQ(registration.Notify(), -1);
    EXPECT_TRUE(registration.ClientGone());
  }
  // Proves refusals never add a registry entry.
  EXPECT_EQ(static_cast<std::size_t>(users_->GetCount()), entries);  // no entry was made

  ClientRegistration registration;
  ASSERT_TRUE(JoinFrom("giop:tcp:127.0.0.5:40000", registration, client_, 1002));
  EXPECT_EQ(registration.session(), kernel_);
  EXPECT_EQ(registration.user_num(), client_);
  EXPECT_TRUE(registration.Registered());
  EXPECT_FALSE(registration.ClientGone());
  // 0 is the state of an active entry.
  EXPECT_EQ(registration.Notify(), 0);
}

TEST_F(ClientRegistrationTest, AnEndedRegistrationIsForgottenAndEndingItIsOnce) {
  // Two objects join the same client; "never" joins nothing.
  ClientRegistration first, second, never;
  ASSERT_TRUE(JoinFrom("giop:tcp:127.0.0.5:1", first, client_, 1002));
  ASSERT_TRUE(JoinFrom("giop:tcp:127.0.0.5:2", second, client_, 1002));

  // Ending without a join drops no entry, so first still reads 0.
  never.EndClientRegistration();  // never joined: the client goes on
  EXPECT_EQ(first.Notify(), 0);

  first.EndClientRegistration();
  EXPECT_EQ(first.session(), nullptr);
  EXPECT_FALSE(kernel_->Connected());  // the client's sessions went with it
  // 1 is logged off; Registered then forgets second's session, so session() reads null.
  EXPECT_EQ(second.Notify(), 1);
  EXPECT_FALSE(second.Registered());
  EXPECT_EQ(second.session(), nullptr);
  EXPECT_TRUE(second.ClientGone());
}

}  // namespace
}  // namespace talvex::registration
