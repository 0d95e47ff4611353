/*
 * Tests the test process's broker on three points. ReleaseIdleObjects releases served objects only
 * when a GraceReleasePolicy, the time passed in and the client's state allow it. A factory
 * registered after ActivateFactories gets a reference at once. A second Broker in the same process
 * is refused. Counted's static counters let tests count destructions and steer ClientGone.
 */
#include "platform/orb/broker.h"

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/orb/errors.h"
#include "platform/orb/registry.h"
#include "platform/orb/release_policy.h"
#include "platform/orb/tests/echo.h"
#include "platform/orb/tests/orb_environment.h"

namespace talvex::orb::testing {
namespace {

using namespace std::chrono_literals;

// A plain echo object whose client registered at once; it counts its destructions and says
// whether its client is gone.
class Counted final : public IPlainEcho {
 public:
  // Static, so they are shared by every Counted the factory creates; each test sets client_gone
  // before it relies on it.
  static inline int destroyed = 0;
  static inline bool client_gone = false;
  Counted() { NoteRegistered(nullptr); }
  ~Counted() override { ++destroyed; }
  int32_t Status(int32_t hresult, std::string&, int32_t&) override { return hresult; }
  bool ClientGone() const override { return client_gone; }
};

class BrokerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterEchoInterfaces();
    RegisterFactory({"CountedFactory", "Counted", "IDL:TalvexTest/CountedFactory:1.0",
                     kPlainEchoIid, [] { return std::make_unique<Counted>(); }});
    // Activation runs after the factory is registered, so CountedFactory already has a reference
    // for NewCounted.
    OrbEnvironment::broker().ActivateFactories();
  }

  static std::unique_ptr<PlainEchoStub> NewCounted() {
    Broker& broker = OrbEnvironment::broker();
    CORBA::Object_var factory =
        broker.orb()->string_to_object(broker.FactoryIor("CountedFactory").c_str());
    std::unique_ptr<Stub> stub = CreateRemoteObject(factory, "Counted", kPlainEchoIid);
    // The cast gives null unless the stub created for kPlainEchoIid is a PlainEchoStub.
    return std::unique_ptr<PlainEchoStub>(dynamic_cast<PlainEchoStub*>(stub.release()));
  }
};

TEST_F(BrokerTest, ReleasesIdleObjectsOnlyWhenThePolicyLetsThemGo) {
  Broker& broker = OrbEnvironment::broker();
  auto object = NewCounted();
  std::string text;
  int32_t code = 0;
  ASSERT_EQ(object->Call<&IPlainEcho::Status>(3, text, code), 3);
  // The objects alive after one call; the final release must free exactly this many.
  const std::size_t live = broker.ObjectCount();
  ASSERT_GE(live, 1u);

  Counted::client_gone = false;
  // While the client is there, this policy releases nothing even when the time passed is an hour
  // ahead.
  EXPECT_EQ(
      broker.ReleaseIdleObjects(GraceReleasePolicy(0s, 2h), std::chrono::steady_clock::now() + 1h),
      0u);
  Counted::client_gone = true;
  // With the client gone, nothing is released at the present time.
  EXPECT_EQ(broker.ReleaseIdleObjects(GraceReleasePolicy(1h, 1h)), 0u);
  const int destroyed = Counted::destroyed;
  // Two hours on, every live object is released and destroyed.
  EXPECT_EQ(
      broker.ReleaseIdleObjects(GraceReleasePolicy(1h, 1h), std::chrono::steady_clock::now() + 2h),
      live);
  EXPECT_EQ(broker.ObjectCount(), 0u);
  EXPECT_EQ(Counted::destroyed, destroyed + static_cast<int>(live));
  // Calling through the stub after its object was released must fail with OBJECT_NOT_EXIST in the
  // Error's message.
  try {
    object->Call<&IPlainEcho::Status>(3, text, code);
    FAIL() << "a released object answered";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("OBJECT_NOT_EXIST"), std::string::npos) << e.what();
  }
}

TEST_F(BrokerTest, AFactoryRegisteredLaterIsActivatedAtOnce) {
  Broker& broker = OrbEnvironment::broker();
  EXPECT_THROW(broker.FactoryIor("LateFactory"), Error);
  // Registering after activation yields an "IOR:" reference without calling ActivateFactories
  // again.
  RegisterFactory({"LateFactory", "Late", "IDL:TalvexTest/LateFactory:1.0", kPlainEchoIid,
                   [] { return std::make_unique<PlainEcho>(); }});
  EXPECT_EQ(broker.FactoryIor("LateFactory").rfind("IOR:", 0), 0u);
}

TEST_F(BrokerTest, OnlyOneBrokerPerProcess) {
  LoopbackArgs args;
  // OrbEnvironment's broker already exists, so constructing another one throws.
  EXPECT_THROW(Broker(args.argc, args.argv), Error);
}

}  // namespace
}  // namespace talvex::orb::testing
