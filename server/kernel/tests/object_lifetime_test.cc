// How long kernel objects live on the server, over IIOP against the test server: an object
// that no client registered through goes after the short grace; one registered (by login or
// by the plug-in road) stays while its client is registered.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <string>
#include <thread>

#include "server/kernel/tests/kernel_server.h"
#include "platform/orb/testing/send_request.h"

namespace talvex::kernel {
namespace {

using namespace std::chrono_literals;
using remote::IKernel;
using testing::KernelServer;
using testing::LogIn;

constexpr int32_t kAdminUserId = 1002;  // the administrator's contact in the seed

class ObjectLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.WriteSettings("\"UnregisteredGraceSeconds\"=dword:00000001"); }
  void TearDown() override { server_.WriteSettings(); }

  // Calls DisconnectUser on a reference by hand; answers the failure's exception name, or "".
  static std::string Disconnect(CORBA::Object_ptr object) {
    CORBA::Request_var request = object->_request("DisconnectUser");
    return orb::testing::SendRequest(request);
  }

  KernelServer& server_ = KernelServer::Get();
};

TEST_F(ObjectLifetimeTest, AKernelNeverRegisteredGoesAfterTheShortGraceRegisteredOnesStay) {
  auto registered = server_.NewKernel();
  const testing::Registration login =
      LogIn(*registered, testing::kAdminLogin, testing::kAdminPassword);
  ASSERT_EQ(login.result, 0);
  auto plugin = server_.NewKernel();
  int32_t joined = 1;
  plugin->Call<&IKernel::RegisterUserL>(kAdminUserId, login.usernum, 0, joined);
  ASSERT_EQ(joined, 0);

  // Greeted, never logged in: what a caller who only makes objects leaves behind. Made after
  // the logins, which may take longer than the grace on a busy machine.
  CORBA::Object_var greeted = server_.NewKernelReference();
  auto greeted_stub = KernelServer::KernelStubOf(greeted);
  std::string timestamp;
  int32_t result = 1;
  ASSERT_EQ(greeted_stub->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.5.5.7", timestamp,
                                                     0, 1, "", result),
            0);

  int32_t released = -1;
  server_.Control().Call<&testing::IKernelControl::ReleaseObjects>(released);
  EXPECT_FALSE(greeted->_non_existent()) << "released before its grace";

  std::this_thread::sleep_for(1200ms);
  server_.Control().Call<&testing::IKernelControl::ReleaseObjects>(released);
  EXPECT_GE(released, 1);
  EXPECT_EQ(Disconnect(greeted), "OBJECT_NOT_EXIST");
  int32_t notified = 5;
  ASSERT_EQ(registered->Call<&IKernel::UserNotification>(notified), 0);
  EXPECT_EQ(notified, 0);
  int32_t schema = 1;
  ASSERT_EQ(plugin->Call<&IKernel::CheckSchemaID>(0, schema), 0);
  EXPECT_EQ(schema, 0);
  registered->Call<&IKernel::DisconnectUser>();
}

}  // namespace
}  // namespace talvex::kernel
