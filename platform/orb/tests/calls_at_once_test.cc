// What one client may hold of the broker's threads, seen over IIOP: a second call on an object
// that runs one is refused at once while the object's keep-alive and disconnection go through;
// a contact's calls in flight stop at its bound, another contact's go on; requests before any
// registration stop at their host's bound, taking their places only once their messages came
// whole; a refused request whose rest has not arrived has its connection closed instead of
// holding a thread; and the refusals' lines are few.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/orb/binding.h"
#include "platform/orb/broker.h"
#include "platform/orb/errors.h"
#include "platform/orb/registry.h"
#include "platform/orb/stub.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/refusal_log_file.h"
#include "platform/orb/testing/server_process.h"

namespace talvex::orb::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kGateIid[] = "11111111-0000-0000-0000-000000000021";
constexpr int kContactCalls = 3;
constexpr int kHostCalls = 4;
constexpr std::size_t kRequestBudget = 64 << 10;  // before registration
constexpr char kTransient[] = "IDL:omg.org/CORBA/TRANSIENT:1.0";
// Only against a hang: every wait below ends as soon as what it waits for is there.
constexpr auto kHang = 30s;

// An object whose calls hold until the gates open or the call is cancelled.
class IGate : public RemoteObject {
 public:
  // Registers the object's client as `contact`'s (one memory holder per contact).
  virtual int32_t Register(int32_t contact) = 0;
  // Holds until Open, answering 0, or until the object's call is cancelled, answering 1.
  virtual int32_t Hold() = 0;
  // Beside: the calls holding now in all gates.
  virtual int32_t Holding() = 0;
  // Beside: every hold under way answers.
  virtual int32_t Open() = 0;
  // Cancels the object's running call first (as a disconnection does), then answers 0.
  virtual int32_t End() = 0;
};

using decl::hresult;
using decl::i32;
using decl::in;
using decl::ret;

constexpr Operation kGateOperations[] = {
    Op("Register", Bind<&IGate::Register>, {in(i32)}, ret(hresult)),
    Op("Hold", Bind<&IGate::Hold>, {}, ret(hresult)),
    RunsBeside(Op("Holding", Bind<&IGate::Holding>, {}, ret(hresult))),
    RunsBeside(Op("Open", Bind<&IGate::Open>, {}, ret(hresult))),
    CancelsRunning(Op("End", Bind<&IGate::End>, {}, ret(hresult))),
};

const InterfaceDecl& GateInterface() {
  static const InterfaceDecl decl{"IGate",         "IDL:TalvexTest/IGate:1.0", kGateIid, false,
                                  kGateOperations, nullptr};
  return decl;
}

// The child's gates: one opening count for all, each object's own cancellation.
std::mutex gates_mutex;
std::condition_variable gates_changed;
int openings = 0;  // under gates_mutex
int holding = 0;   // under gates_mutex
std::map<int32_t, std::shared_ptr<call::Holder>> contacts;

class Gate final : public IGate {
 public:
  int32_t Register(int32_t contact) override {
    std::lock_guard lock(gates_mutex);
    auto& holder = contacts[contact];
    if (holder == nullptr) {
      holder = std::make_shared<call::Holder>("контакт " + std::to_string(contact));
    }
    NoteRegistered(holder);
    return 0;
  }
  int32_t Hold() override {
    std::unique_lock lock(gates_mutex);
    const int opening = openings;
    ++holding;
    gates_changed.wait(lock, [&] { return openings != opening || cancelled_; });
    --holding;
    const bool cancelled = cancelled_;
    cancelled_ = false;
    return cancelled ? 1 : 0;
  }
  int32_t Holding() override {
    std::lock_guard lock(gates_mutex);
    return holding;
  }
  int32_t Open() override {
    {
      std::lock_guard lock(gates_mutex);
      ++openings;
    }
    gates_changed.notify_all();
    return 0;
  }
  int32_t End() override { return 0; }
  void CancelRunning() override {
    {
      std::lock_guard lock(gates_mutex);
      cancelled_ = true;
    }
    gates_changed.notify_all();
  }

 private:
  bool cancelled_ = false;  // under gates_mutex
};

using GateStub = PlainStub<IGate>;

void RegisterGateInterface() {
  RegisterStub(kGateIid, [](CORBA::Object* object) -> std::unique_ptr<Stub> {
    return std::make_unique<GateStub>(object, GateInterface());
  });
  RegisterInterfaceId(kGateIid, GateInterface().repository_id);
  RegisterSkeleton(kGateIid, SkeletonOf<IGate>(GateInterface()));
}

class CallsAtOnceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    refusal_log_ = new RefusalLogFile;
    RegisterGateInterface();
    server_ = new ServerProcess([](Broker& broker) {
      RegisterFactory({"GateFactory", "Gate", "IDL:TalvexTest/GateFactory:1.0", kGateIid,
                       [] { return std::make_unique<Gate>(); }});
      broker.SetContactCallLimit(kContactCalls);
      broker.SetUnregisteredCallLimit(kHostCalls);
      broker.SetUnregisteredRequestLimit(kRequestBudget);
      broker.SetRefusalLog(refusal_log_->Writer());
    });
    client_ = new Broker(args_.argc, args_.argv);
  }
  static void TearDownTestSuite() {
    delete client_;
    delete server_;
    delete refusal_log_;
  }
  void TearDown() override {
    // No hold outlives its test.
    if (gates_.empty()) return;
    gates_.front()->Call<&IGate::Open>();
  }

  static CORBA::Object_ptr Factory() {
    return client_->orb()->string_to_object(server_->Ior("GateFactory").c_str());
  }
  // A new gate; registered as `contact`'s unless it is 0.
  GateStub& NewGate(int32_t contact) {
    CORBA::Object_var factory = Factory();
    std::unique_ptr<Stub> stub = CreateRemoteObject(factory, "Gate", kGateIid);
    gates_.emplace_back(dynamic_cast<GateStub*>(stub.release()));
    if (contact != 0) {
      EXPECT_EQ(gates_.back()->Call<&IGate::Register>(contact), 0);
    }
    return *gates_.back();
  }

  // Starts a Hold of `gate` on a thread of its own; answers its answer (or the failure's text).
  static std::future<std::string> StartHold(GateStub& gate) {
    return std::async(std::launch::async, [&gate] {
      try {
        return std::to_string(gate.Call<&IGate::Hold>());
      } catch (const Error& e) {
        return std::string(e.what());
      }
    });
  }
  // Waits until `count` calls hold, asking `gate` (beside its own call, if it runs one).
  static bool HoldingReaches(GateStub& gate, int32_t count) {
    const auto until = std::chrono::steady_clock::now() + kHang;
    while (gate.Call<&IGate::Holding>() != count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // The failure's text of a call of `gate`, or "" when it was answered.
  template <auto M>
  static std::string Failure(GateStub& gate) {
    try {
      gate.Call<M>();
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  }
  // A connection of its own to the server.
  static std::unique_ptr<RawConnection> Connect() {
    CORBA::Object_var factory = Factory();
    const Endpoint endpoint = EndpointOf(factory);
    return std::make_unique<RawConnection>(endpoint.host, endpoint.port);
  }
  // A request of `operation` to `gate` without arguments.
  static std::string Request(GateStub& gate, const char* operation) {
    return GiopRequest(++request_id_, AddressOf(gate.object()).key, operation).Message();
  }
  // A request of `operation` to the object under `key` whose first argument is a text (or a
  // length) of 96 KiB, past the budget, of which 32 KiB come: omniORB reads a message up to its
  // buffer (8 KiB) before it dispatches it, so a request must be larger than that for its rest
  // to be missing when the broker looks at it.
  static std::string HalfSent(const std::string& key, const char* operation) {
    GiopRequest request(++request_id_, key, operation);
    request.body().ULong(96 << 10);
    request.body().Raw(std::string(32 << 10, 'x'));
    const std::string held = request.Message();
    return request.Message(static_cast<uint32_t>(held.size() - 12 + (64 << 10)));
  }
  // A whole CreateInstance of a gate whose name (24 KiB, within the budget) is cut in two: the
  // first part past omniORB's first buffer (8 KiB), so that the request is dispatched and its
  // name waited for.
  static std::pair<std::string, std::string> CreateInstanceInTwo() {
    GiopRequest request(++request_id_, FactoryKey(), "CreateInstance");
    request.body().String("Gate" + std::string(24 << 10, ' '));
    const std::string message = request.Message();
    constexpr std::size_t kHead = 16 << 10;
    return {message.substr(0, kHead), message.substr(kHead)};
  }
  static std::string FactoryKey() {
    CORBA::Object_var factory = Factory();
    return AddressOf(factory).key;
  }
  static std::vector<std::string> RefusalLines(const std::string& containing) {
    return refusal_log_->Lines(containing);
  }

  std::vector<std::unique_ptr<GateStub>> gates_;

  static inline LoopbackArgs args_;
  static inline RefusalLogFile* refusal_log_ = nullptr;
  static inline ServerProcess* server_ = nullptr;
  static inline Broker* client_ = nullptr;
  static inline uint32_t request_id_ = 0;
};

TEST_F(CallsAtOnceTest, ASecondCallOnABusyObjectIsRefusedAtOnceWhileItsKeepAliveAndEndGoThrough) {
  GateStub& gate = NewGate(7);
  std::future<std::string> held = StartHold(gate);
  ASSERT_TRUE(HoldingReaches(gate, 1));  // the keep-alive's kind answers beside the held call

  // Twenty more calls at once, each on a connection of its own: each is refused, none runs.
  constexpr int kOthers = 20;
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < kOthers; ++i) {
    connections.push_back(Connect());
    connections.back()->Send(Request(gate, "Hold"));
  }
  int refused = 0;
  for (const auto& connection : connections) {
    const std::optional<GiopReply> reply = connection->Receive(kHang);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->exception_id, kTransient);
    refused += reply->exception_id == kTransient;
  }
  EXPECT_EQ(refused, kOthers);
  // One whose rest never comes: its connection closes, no thread waits for the rest.
  const auto half_sent = Connect();
  half_sent->Send(HalfSent(AddressOf(gate.object()).key, "Register"));
  EXPECT_TRUE(half_sent->ClosedByPeer(kHang));
  EXPECT_EQ(gate.Call<&IGate::Holding>(), 1);
  EXPECT_EQ(RefusalLines("объект ещё выполняет Hold").size(), 1u)
      << ::testing::PrintToString(RefusalLines("отклонён"));
  EXPECT_EQ(RefusalLines("Вызов Hold (контакт 7, адрес 127.0.0.1) отклонён (TRANSIENT): объект ещё "
                         "выполняет Hold").size(),
            1u);

  // The disconnection's kind cancels the running call, then runs.
  EXPECT_EQ(gate.Call<&IGate::End>(), 0);
  ASSERT_EQ(held.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(held.get(), "1");
  // Refused calls left the object as it was: the next call runs.
  EXPECT_EQ(gate.Call<&IGate::Holding>(), 0);
  std::future<std::string> again = StartHold(gate);
  ASSERT_TRUE(HoldingReaches(gate, 1));
  EXPECT_EQ(gate.Call<&IGate::Open>(), 0);
  EXPECT_EQ(again.get(), "0");
}

TEST_F(CallsAtOnceTest, AContactsCallsInFlightStopAtItsBoundWhileAnothersGoOn) {
  std::vector<GateStub*> mine;
  for (int i = 0; i <= kContactCalls; ++i) mine.push_back(&NewGate(11));
  GateStub& theirs = NewGate(12);
  std::vector<std::future<std::string>> holds;
  for (int i = 0; i < kContactCalls; ++i) holds.push_back(StartHold(*mine[i]));
  ASSERT_TRUE(HoldingReaches(*mine.back(), kContactCalls));

  // One more of the contact's calls, on an object of its own that runs nothing: refused.
  EXPECT_NE(Failure<&IGate::Hold>(*mine.back()).find("NO_RESOURCES"), std::string::npos);
  // Its keep-alives and disconnections are counted apart: answered at the bound.
  EXPECT_EQ(mine.back()->Call<&IGate::Holding>(), kContactCalls);
  // Another contact's call runs.
  holds.push_back(StartHold(theirs));
  ASSERT_TRUE(HoldingReaches(theirs, kContactCalls + 1));
  EXPECT_EQ(RefusalLines("Вызов Hold (контакт 11, адрес 127.0.0.1) отклонён (NO_RESOURCES): предел "
                         "вызовов контакта, выполняемых одновременно, — 3").size(),
            1u);

  EXPECT_EQ(mine.back()->Call<&IGate::Open>(), 0);
  for (auto& hold : holds) EXPECT_EQ(hold.get(), "0");
  // The places went back with the calls.
  holds.clear();
  holds.push_back(StartHold(*mine.back()));
  ASSERT_TRUE(HoldingReaches(theirs, 1));
  EXPECT_EQ(theirs.Call<&IGate::Open>(), 0);
  EXPECT_EQ(holds.front().get(), "0");
}

TEST_F(CallsAtOnceTest, RequestsBeforeRegistrationTakeTheirHostsPlacesOnlyOnceWhole) {
  // Half-sent requests, more than the bound: none holds a place, so a whole request from their
  // host is answered meanwhile.
  std::vector<std::unique_ptr<RawConnection>> half_sent;
  std::vector<std::string> rests;
  for (int i = 0; i < kHostCalls + 2; ++i) {
    const auto [head, rest] = CreateInstanceInTwo();
    half_sent.push_back(Connect());
    half_sent.back()->Send(head);
    rests.push_back(rest);
  }
  GateStub& watcher = NewGate(21);  // registered: its calls count in its contact's bound
  std::vector<GateStub*> unregistered;
  for (int i = 0; i < kHostCalls; ++i) unregistered.push_back(&NewGate(0));

  // Whole requests that run hold the host's places; one more is refused, its connection kept.
  std::vector<std::future<std::string>> holds;
  for (GateStub* gate : unregistered) holds.push_back(StartHold(*gate));
  ASSERT_TRUE(HoldingReaches(watcher, kHostCalls));
  const auto whole = Connect();
  whole->Send(Request(*unregistered.front(), "Holding"));
  std::optional<GiopReply> reply = whole->Receive(kHang);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->exception_id, kTransient);
  EXPECT_FALSE(RefusalLines("Запрос Holding (адрес 127.0.0.1) отклонён (TRANSIENT): предел запросов "
                            "с одного адреса без зарегистрированного клиента, выполняемых "
                            "одновременно, — 4")
                   .empty());
  // The half-sent ones seek their places as their rest comes: refused and answered.
  for (std::size_t i = 0; i < half_sent.size(); ++i) {
    half_sent[i]->Send(rests[i]);
    reply = half_sent[i]->Receive(kHang);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->exception_id, kTransient);
  }

  // The holds end: their places come back, and the refused connections serve the next request.
  EXPECT_EQ(watcher.Call<&IGate::Open>(), 0);
  for (auto& hold : holds) EXPECT_EQ(hold.get(), "0");
  const auto again = std::chrono::steady_clock::now() + kHang;
  do {
    whole->Send(Request(*unregistered.front(), "Holding"));
    reply = whole->Receive(kHang);
  } while (reply && reply->status != 0 && std::chrono::steady_clock::now() < again);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 0u);
}

}  // namespace
}  // namespace talvex::orb::testing
