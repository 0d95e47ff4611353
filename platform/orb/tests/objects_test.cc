// The objects the factories make, seen from a client over IIOP: keys that tell nothing about
// other clients' keys, a limit on the objects without a registered client that one host may
// hold, their short grace, and a departed client's objects going with its host's connections.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/orb/broker.h"
#include "platform/orb/errors.h"
#include "platform/orb/registry.h"
#include "platform/orb/release_policy.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/testing/type_codes.h"
#include "platform/orb/tests/echo.h"
#include "platform/orb/testing/send_request.h"

namespace talvex::orb::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLimit = 3;
constexpr std::size_t kRequestLimit = 64 << 10;
constexpr uint32_t kOctetKind = 10;  // type code kinds
constexpr uint32_t kAnyKind = 11;
constexpr auto kUnregisteredGrace = 1s;

// A client registers through it with its first call of Status.
class Registrant final : public IPlainEcho {
 public:
  int32_t Status(int32_t hresult, std::string&, int32_t&) override {
    NoteRegistered(nullptr);
    return hresult;
  }
};

// Stands for the host's timer: Status releases the idle objects (answering how many in `code`)
// under a policy that keeps registered objects for an hour and others for kUnregisteredGrace;
// Status with a positive number does it that many milliseconds later instead, on a thread of
// its own, when the caller may hold no connection. It is never released itself.
class Sweeper final : public IPlainEcho {
 public:
  explicit Sweeper(Broker& broker) : broker_(broker) { NoteRegistered(nullptr); }
  int32_t Status(int32_t later_ms, std::string&, int32_t& code) override {
    if (later_ms > 0) {
      std::thread([&broker = broker_, later_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(later_ms));
        broker.ReleaseIdleObjects(GraceReleasePolicy(1h, kUnregisteredGrace));
      }).detach();
      return 0;
    }
    code = static_cast<int32_t>(broker_.ReleaseIdleObjects(GraceReleasePolicy(1h, kUnregisteredGrace)));
    return 0;
  }
  bool ClientGone() const override { return false; }

 private:
  Broker& broker_;
};

class ObjectsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char path[] = "/tmp/talvex-orb-errors-XXXXXX";
    close(mkstemp(path));
    error_log_path_ = path;
    RegisterEchoInterfaces();
    server_ = new ServerProcess([path = error_log_path_](Broker& broker) {
      RegisterEchoFactories();
      RegisterFactory({"RegistrantFactory", "Registrant", "IDL:TalvexTest/RegistrantFactory:1.0",
                       kPlainEchoIid, [] { return std::make_unique<Registrant>(); }});
      RegisterFactory({"SweeperFactory", "Sweeper", "IDL:TalvexTest/SweeperFactory:1.0",
                       kPlainEchoIid, [&broker] { return std::make_unique<Sweeper>(broker); }});
      broker.SetUnregisteredObjectLimit(kLimit);
      broker.SetUnregisteredRequestLimit(kRequestLimit);
      // Failures and refusals alike.
      const auto write = [path](const std::string& text) {
        std::ofstream(path, std::ios::app) << text << "\n";
      };
      broker.SetErrorLog(write);
      broker.SetRefusalLog(write);
    });
    client_ = new Broker(client_argc_, client_argv_);
    sweeper_ = NewPlain("SweeperFactory", "Sweeper").release();
  }
  static void TearDownTestSuite() {
    delete sweeper_;
    delete client_;
    delete server_;
    std::remove(error_log_path_.c_str());
  }

  static CORBA::Object_ptr Factory(const char* name) {
    return client_->orb()->string_to_object(server_->Ior(name).c_str());
  }
  static std::unique_ptr<PlainEchoStub> NewPlain(const char* factory_name, const char* instance) {
    CORBA::Object_var factory = Factory(factory_name);
    std::unique_ptr<Stub> stub = CreateRemoteObject(factory, instance, kPlainEchoIid);
    return std::unique_ptr<PlainEchoStub>(dynamic_cast<PlainEchoStub*>(stub.release()));
  }
  // A new object without a registered client; throws Error when the server refuses it.
  static CORBA::Object_ptr NewEcho() {
    CORBA::Object_var factory = Factory("EchoFactory");
    return CreateInstance(factory, "Echo");
  }
  // A registrant object whose client has registered.
  static CORBA::Object_ptr NewRegistered() {
    CORBA::Object_var factory = Factory("RegistrantFactory");
    CORBA::Object_var object = CreateInstance(factory, "Registrant");
    EXPECT_EQ(Status(object), "");
    return object._retn();
  }
  // Calls Status on a reference by hand; answers the failure's exception name, or "".
  static std::string Status(CORBA::Object_ptr object) {
    CORBA::Request_var request = object->_request("Status");
    request->add_in_arg() <<= CORBA::Long(0);
    CORBA::Any text;
    text <<= L"";
    request->add_out_arg() = text;
    request->add_out_arg() <<= CORBA::Long(0);
    request->set_return_type(CORBA::_tc_long);
    return SendRequest(request);
  }
  // Pings an echo object; answers the failure's exception name, or "".
  static std::string Ping(CORBA::Object_ptr object) {
    CORBA::Request_var request = object->_request("Ping");
    return SendRequest(request);
  }
  static int32_t Sweep() {
    std::string text;
    int32_t released = -1;
    sweeper_->Call<&IPlainEcho::Status>(0, text, released);
    return released;
  }
  static std::string ErrorLog() {
    std::ifstream in(error_log_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A reference to whatever object the server holds under `key`, at the server's address.
  static CORBA::Object_ptr ReferenceByKey(CORBA::Object_ptr model, const std::string& key) {
    Endpoint endpoint = EndpointOf(model);
    std::string url = "corbaloc::" + endpoint.host + ":" + std::to_string(endpoint.port) + "/";
    for (unsigned char byte : key) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02x", byte);
      url += escaped;
    }
    return client_->orb()->string_to_object(url.c_str());
  }

  static inline std::string error_log_path_;
  // The client closes a connection idle for a second (looked at every second), so that a test
  // can leave the server with no connection from this host.
  static inline char program_[] = "objects_test", end_point_[] = "-ORBendPoint",
                     loopback_[] = "giop:tcp:127.0.0.1:", scan_[] = "-ORBoutConScanPeriod", one_[] = "1",
                     granularity_[] = "-ORBscanGranularity";
  static inline char* client_argv_[] = {program_, end_point_, loopback_, scan_, one_, granularity_, one_, nullptr};
  static inline int client_argc_ = 7;
  static inline ServerProcess* server_ = nullptr;
  static inline Broker* client_ = nullptr;
  static inline PlainEchoStub* sweeper_ = nullptr;
};

TEST_F(ObjectsTest, KeysAreRandomAndANeighbourOfOnesOwnReachesNoOtherObject) {
  CORBA::Object_var victim = NewRegistered();
  CORBA::Object_var own = NewRegistered();
  const std::string victim_key = ObjectKeyOf(victim);
  const std::string own_key = ObjectKeyOf(own);
  ASSERT_EQ(victim_key.size(), own_key.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < own_key.size(); ++i) differing += victim_key[i] != own_key[i];
  EXPECT_GE(differing, 16u);

  // A key built by hand reaches its object: the forged ones below are built the same way.
  CORBA::Object_var by_own_key = ReferenceByKey(own, own_key);
  EXPECT_FALSE(by_own_key->_non_existent());
  // Every key one byte away from one's own, up or down (the neighbours of a counter).
  for (std::size_t i = 0; i < own_key.size(); ++i) {
    for (int step : {1, -1}) {
      std::string forged = own_key;
      forged[i] = static_cast<char>(static_cast<unsigned char>(forged[i]) + step);
      SCOPED_TRACE("byte " + std::to_string(i) + " by " + std::to_string(step));
      CORBA::Object_var reference = ReferenceByKey(own, forged);
      EXPECT_EQ(Status(reference), "OBJECT_NOT_EXIST");
    }
  }
  EXPECT_EQ(Status(victim), "");
}

TEST_F(ObjectsTest, AHostHoldsFewUnregisteredObjectsAndOnlyForAShortGrace) {
  // One registrant and two echo objects fill the limit; the registration frees a place.
  auto registrant = NewPlain("RegistrantFactory", "Registrant");
  CORBA::Object_var first = NewEcho();
  CORBA::Object_var second = NewEcho();
  EXPECT_THROW(CORBA::release(NewEcho()), Error);
  std::string text;
  int32_t code = 0;
  ASSERT_EQ(registrant->Call<&IPlainEcho::Status>(0, text, code), 0);
  CORBA::Object_var third = NewEcho();
  try {
    CORBA::Object_var refused = NewEcho();
    FAIL() << "a fourth object without a registered client was made";
  } catch (const Error& e) {
    // A refusal for now, which the client may try again: never UNKNOWN.
    EXPECT_NE(std::string(e.what()).find("TRANSIENT"), std::string::npos) << e.what();
  }
  EXPECT_NE(ErrorLog().find("Объект Echo (адрес 127.0.0.1) не создан (TRANSIENT): предел объектов"
                            " без зарегистрированного клиента с одного адреса — 3"),
            std::string::npos)
      << ErrorLog();

  // Not before their grace, then all three; the registered one stays.
  EXPECT_EQ(Sweep(), 0);
  EXPECT_EQ(Ping(first), "");
  std::this_thread::sleep_for(kUnregisteredGrace + 200ms);
  EXPECT_EQ(Sweep(), 3);
  for (CORBA::Object_ptr released : {first.in(), second.in(), third.in()}) {
    EXPECT_EQ(Ping(released), "OBJECT_NOT_EXIST");
  }
  EXPECT_EQ(registrant->Call<&IPlainEcho::Status>(0, text, code), 0);
  for (std::size_t i = 0; i < kLimit; ++i) EXPECT_NO_THROW(CORBA::release(NewEcho()));
  EXPECT_THROW(CORBA::release(NewEcho()), Error);
}

// A registered object whose client is gone stays while a connection from its client's host is
// open, however long its grace, and goes at the first sweep once the host holds none.
// A factory, or an object that no client registered through, takes a few short texts: a
// request whose lengths announce more than the limit in all is refused at once (IMP_LIMIT),
// before the server makes room for its bytes or waits for them.
TEST_F(ObjectsTest, RequestsBeforeRegistrationCarryAtMostTheLimit) {
  std::this_thread::sleep_for(kUnregisteredGrace + 100ms);  // the objects of the tests before go
  Sweep();
  CORBA::Object_var echo = NewEcho();
  CORBA::Object_var factory = Factory("EchoFactory");
  const ObjectAddress object = AddressOf(echo);
  const ObjectAddress maker = AddressOf(factory);
  const auto bytes = [](std::size_t count) {
    return [count](CdrWriter& w) {
      w.Raw(SequenceType(KindOnly(kOctetKind)));
      w.Octets(std::string(count, 'x'));
    };
  };
  constexpr char kImpLimit[] = "IDL:omg.org/CORBA/IMP_LIMIT:1.0";
  struct Case {
    const char* what;
    const ObjectAddress& to;
    const char* operation;
    std::function<void(CdrWriter&)> write;
    const char* exception;  // "" for an answer
  };
  const Case cases[] = {
      {"a byte array within the limit", object, "EchoVariant", bytes(kRequestLimit - 256), ""},
      {"a byte array past it", object, "EchoVariant", bytes(kRequestLimit + 1), kImpLimit},
      {"two byte arrays past it together", object, "EchoVariant",
       [&](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         w.ULong(2);
         bytes(kRequestLimit / 2)(w);
         bytes(kRequestLimit / 2)(w);
       },
       kImpLimit},
      {"an instance name past it", maker, "CreateInstance",
       [](CdrWriter& w) { w.String(std::string(kRequestLimit, 'E')); }, kImpLimit},
  };
  for (const Case& c : cases) {
    GiopRequest request(1, c.to.key, c.operation);
    request.body().Align(4);
    c.write(request.body());
    RawConnection connection(c.to.host, c.to.port);
    connection.Send(request.Message());
    std::optional<GiopReply> reply = connection.Receive(std::chrono::seconds(10));
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->exception_id, c.exception) << c.what;
  }

  // 100 MB sent whole: refused, the rest of the message read and dropped, none of it kept.
  const auto peak_kib = [] {
    std::ifstream status("/proc/" + std::to_string(server_->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1L;
  };
  const long peak_before = peak_kib();
  GiopRequest request(2, object.key, "EchoVariant");
  request.body().Align(4);
  bytes(100000000)(request.body());
  RawConnection connection(object.host, object.port);
  connection.Send(request.Message());
  std::optional<GiopReply> reply = connection.Receive(std::chrono::seconds(20));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->exception_id, kImpLimit);
  EXPECT_LT(peak_kib() - peak_before, 8 << 10);
}

TEST_F(ObjectsTest, ADepartedClientsObjectGoesOnceItsHostClosedEveryConnection) {
  // Room under the limit: objects without a registered client that other tests left go.
  std::this_thread::sleep_for(kUnregisteredGrace + 200ms);
  Sweep();
  CORBA::Object_var departed = NewRegistered();  // its client counts as gone at once
  Sweep();
  EXPECT_EQ(Status(departed), "");
  // A sweep once this process's connections have closed (idle for a second).
  constexpr int kLaterMs = 3500;
  std::string text;
  int32_t code = 0;
  ASSERT_EQ(sweeper_->Call<&IPlainEcho::Status>(kLaterMs, text, code), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(kLaterMs) + 500ms);
  EXPECT_EQ(Status(departed), "OBJECT_NOT_EXIST");
  // The sweeper's client is not gone: it stays.
  EXPECT_NO_THROW(Sweep());
}

}  // namespace
}  // namespace talvex::orb::testing
