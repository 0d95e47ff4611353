// talvex-server as it runs: logins from one address past what it may hold at once answer a
// status or TRANSIENT (a refusal the client may try again), never UNKNOWN.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/orb/errors.h"
#include "server/kernel/login_handshake.h"
#include "server/tests/server_clients.h"

namespace {

using talvex::remote::IKernel;
using talvex::testing::DwordSetting;

constexpr int kUnregisteredAtOnce = 4;  // MaxUnregisteredObjects
constexpr int kContactSessions = 8;     // MaxContactSessions

class LoginCrowdTest : public talvex::testing::ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings(DwordSetting("MaxUnregisteredObjects", kUnregisteredAtOnce) +
                        DwordSetting("MaxContactSessions", kContactSessions));
    StartServer();
  }

  // The name of the exception that failed a call.
  static std::string Failure(const talvex::orb::Error& e) {
    const std::string text = e.what();
    for (const char* name : {"TRANSIENT", "UNKNOWN"}) {
      if (text.find(name) != std::string::npos) return name;
    }
    return text;
  }

  // What a login of `kernel` (made anew when null, tried again for a while while the refusal
  // is TRANSIENT, as a client would) answers: "status N" of its registration, or the name of
  // the exception that failed a call.
  std::string LogIn(std::unique_ptr<talvex::remote::TKernelStub> kernel) {
    // Long enough for the crowd's first logins on a loaded machine; shorter than the refused
    // kernels' grace (30 s), after which the places come back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    try {
      while (kernel == nullptr) {
        try {
          kernel = NewKernel();
        } catch (const talvex::orb::Error& e) {
          if (Failure(e) != "TRANSIENT" || std::chrono::steady_clock::now() > deadline) throw;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      std::string timestamp;
      int32_t status = -1;
      kernel->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", talvex::kernel::kClientVersion,
                                         timestamp, -1, 1, "", status);
      if (status != 0) return "greeting " + std::to_string(status);
      const std::string digest = talvex::kernel::LoginDigest(
          talvex::kernel::testing::kAdminPassword,
          std::string(talvex::kernel::testing::kTestHandshakeKey) + timestamp);
      talvex::Variant info;
      int32_t schema_id = 0;
      kernel->Call<&IKernel::RegisterUser>("admin", digest, "127.0.0.1",
                                           talvex::kernel::kClientVersion, 0, info, 1, schema_id,
                                           "", "", status);
      return "status " + std::to_string(status);
    } catch (const talvex::orb::Error& e) {
      return Failure(e);
    }
  }
};

TEST_F(LoginCrowdTest, LoginsPastWhatOneAddressMayHoldAnswerAStatusOrTransient) {
  // Kernels nobody logged in through yet fill the address's places: one more is refused.
  std::vector<std::unique_ptr<talvex::remote::TKernelStub>> waiting;
  for (int i = 0; i < kUnregisteredAtOnce; ++i) waiting.push_back(NewKernel());
  try {
    NewKernel();
    ADD_FAILURE() << "a kernel past the places was made";
  } catch (const talvex::orb::Error& e) {
    EXPECT_EQ(Failure(e), "TRANSIENT") << e.what();
  }

  // Those log in together with a crowd from the same address: the contact's sessions run out
  // after kContactSessions registrations, and the kernels of the refused ones hold the places
  // until their grace ends, so the last of the crowd stay refused for now.
  std::vector<std::future<std::string>> logins;
  for (auto& kernel : waiting) {
    logins.push_back(std::async(std::launch::async, [&, k = std::move(kernel)]() mutable {
      return LogIn(std::move(k));
    }));
  }
  for (int i = 0; i < 20; ++i) {
    logins.push_back(std::async(std::launch::async, [&] { return LogIn(nullptr); }));
  }
  std::map<std::string, int> answers;
  for (auto& login : logins) ++answers[login.get()];
  EXPECT_EQ(answers["status 0"], kContactSessions) << ::testing::PrintToString(answers);
  EXPECT_GT(answers["status -201"], 0) << ::testing::PrintToString(answers);
  for (const auto& [answer, count] : answers) {
    EXPECT_TRUE(answer == "status 0" || answer == "status -201" || answer == "TRANSIENT")
        << answer << " x" << count;
  }
}

}  // namespace
