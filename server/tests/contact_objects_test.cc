// talvex-server against one contact's registered objects, over IIOP: past MaxContactObjects an
// object's registration is refused (-202, a warning in the server log) and the object stays
// unregistered, so is a login of the contact, while another contact registers as before; an
// object that registers again keeps its place; and the places come back as the objects of an
// ended login are released.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using namespace std::chrono_literals;
using remote::IDocFormz;
using remote::IDocuments;
using remote::IKernel;
using remote::IVocsManager;

constexpr int kContactObjects = 3;  // MaxContactObjects
constexpr int32_t kFirst = 3931, kSecond = 3932;
// Only against a hang: every wait ends as soon as what it waits for is there.
constexpr auto kHang = 60s;

class ContactObjectsTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    // The objects of an ended login go after a second without calls.
    WriteClientSettings(DwordSetting("MaxContactObjects", kContactObjects) + DwordSetting("ObjectGraceSeconds", 1));
    AddContact(kFirst, "first");
    AddContact(kSecond, "second");
    StartServer();
  }

  std::unique_ptr<remote::TKernelStub> Client(const std::string& login, int32_t expected,
                                              kernel::testing::Registration* made = nullptr) {
    kernel::testing::Registration registration;
    auto kernel = LogIn(login, "secret", &registration);
    EXPECT_EQ(registration.result, expected) << login;
    if (made != nullptr) *made = registration;
    return kernel;
  }
  template <class Stub>
  std::unique_ptr<Stub> Object(const char* instance, const char* iid) {
    std::unique_ptr<orb::Stub> stub = NewObject(instance, iid);
    return std::unique_ptr<Stub>(dynamic_cast<Stub*>(stub.release()));
  }
};

TEST_F(ContactObjectsTest, RegistrationsPastTheContactsBoundAreRefusedUntilItsObjectsGo) {
  kernel::testing::Registration login;
  auto kernel = Client("first", 0, &login);
  auto docformz = Object<remote::TDocFormzStub>("DocFormz", remote::kDocFormzIid);
  auto documents = Object<remote::TDocumentsStub>("Documents", remote::kDocumentsIid);
  int32_t result = 1;
  docformz->Call<&IDocFormz::RegisterUser>(login.usernum, kFirst, 0, result);
  EXPECT_EQ(result, 0);
  documents->Call<&IDocuments::RegisterUser>(login.usernum, kFirst, 0, result);
  EXPECT_EQ(result, 0);

  // The fourth object of the contact: refused, and left unregistered.
  auto vocs = Object<remote::TVocsManagerStub>("VocsManager", remote::kVocsManagerIid);
  vocs->Call<&IVocsManager::RegisterUser>(login.usernum, kFirst, 0, result);
  EXPECT_EQ(result, -202);
  int32_t state = 5;
  vocs->Call<&IVocsManager::UserNotification>(state);
  EXPECT_EQ(state, -1);
  int lines = 0;
  for (const std::string& line : Log()) {
    if (line.find("Пользователь 3931. Регистрация объекта VocsManager отклонена: объектов "
                  "пользователя уже 3 (MaxContactObjects = 3).") == std::string::npos) {
      continue;
    }
    ++lines;
    EXPECT_TRUE(line.starts_with("!|")) << line;  // a warning
  }
  EXPECT_EQ(lines, 1);
  // So is a login of the contact; an object registering again keeps its place; another
  // contact registers as before.
  Client("first", -202);
  docformz->Call<&IDocFormz::RegisterUser>(login.usernum, kFirst, 0, result);
  EXPECT_EQ(result, 0);
  kernel::testing::Registration other;
  auto second = Client("second", 0, &other);
  vocs->Call<&IVocsManager::RegisterUser>(other.usernum, kSecond, 0, result);
  EXPECT_EQ(result, 0);

  // The login ends: once its objects are released, the contact registers again.
  kernel->Call<&IKernel::DisconnectUser>();
  int32_t again = 1;
  const auto until = std::chrono::steady_clock::now() + kHang;
  while (again != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(500ms);  // each refused try leaves an unregistered kernel
    kernel::testing::Registration retry;
    auto next = LogIn("first", "secret", &retry);
    again = retry.result;
  }
  EXPECT_EQ(again, 0);
}

}  // namespace
}  // namespace talvex::testing
