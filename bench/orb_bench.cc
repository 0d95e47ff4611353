// Round trips over IIOP on loopback to a server in a child process:
//  - a small-argument operation through our skeleton and stub, against a bare omniORB servant
//    (hand-written _dispatch and call descriptor, as generated skeletons have) called through
//    a static call descriptor (as generated stubs do); after the benchmarks, the medians of
//    interleaved calls and their ratio (goal <= 1.10);
//  - a 1 MiB byte array both ways through our skeleton and stub.
#include <benchmark/benchmark.h>
#include <omniORB4/CORBA.h>
#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/orb/app_server.h"
#include "platform/orb/binding.h"
#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/stub.h"
#include "platform/orb/testing/server_process.h"

namespace talvex::orb {
namespace {

// The one id under which the server lambda in Setup registers the skeleton, the repository id and
// the factory's product, and which BenchInterface carries, so all three must agree on it.
constexpr char kBenchIid[] = "22222222-0000-0000-0000-000000000001";

class IBench : public IAppServer {
 public:
  virtual int32_t Small(int32_t a, const std::string& b, int32_t& c) = 0;
  virtual int32_t Bytes(const Variant& data, Variant& back) = 0;
};

class Bench final : public IBench {
 public:
  // With a = 5 and b = "hello", b.size() is 5, so c is 10, which OursSmall checks.
  int32_t Small(int32_t a, const std::string& b, int32_t& c) override {
    c = a + static_cast<int32_t>(b.size());
    return 0;
  }
  // Echoes the array so the client can check that all 1 MiB came back.
  int32_t Bytes(const Variant& data, Variant& back) override {
    back = data;
    return 0;
  }
};

using namespace decl;
// The parameter list follows each member's arguments in order, with the return last; Small's b
// travels as a wide string, the type BareSmallCall unmarshals, so both servants receive the same
// call.
constexpr Operation kBenchOperations[] = {
    Op("Small", Bind<&IBench::Small>, {in(i32), in(wstr), out(i32)}, ret(i32)),
    Op("Bytes", Bind<&IBench::Bytes>, {in(var), out(var)}, ret(i32)),
};
// Built once on first use and shared by the skeleton, the registration and every stub.
const InterfaceDecl& BenchInterface() {
  static const InterfaceDecl decl{"IBench",         "IDL:TalvexBench/IBench:1.0", kBenchIid, true,
                                  kBenchOperations, &AppServerInterface()};
  return decl;
}
using BenchStub = DualStub<IBench>;

// The bare servant of the same "Small" operation.
constexpr char kBareRepositoryId[] = "IDL:TalvexBench/IBare:1.0";
// A server-side descriptor: handle.upcall fills a_ and b_ through unmarshalArguments, runs Upcall,
// then sends result_ and c_.
class BareSmallCall final : public omniCallDescriptor {
 public:
  BareSmallCall()
      : omniCallDescriptor(&Upcall, "Small", sizeof("Small"), false, nullptr, 0, true) {}
  void unmarshalArguments(cdrStream& in) override {
    a_ <<= in;
    b_ = in.unmarshalWString();
  }
  // The order here, result before c, must match StaticSmallCall::unmarshalReturnedValues, or the
  // client reads each value into the other.
  void marshalReturnedValues(cdrStream& out) override {
    result_ >>= out;
    c_ >>= out;
  }

 private:
  static void Upcall(omniCallDescriptor* d, omniServant*) {
    auto* call = static_cast<BareSmallCall*>(d);
    // wcslen counts wide characters, so L"hello" gives 5 and a = 5 yields c = 10.
    call->c_ = call->a_ + static_cast<CORBA::Long>(std::wcslen(call->b_.in()));
    call->result_ = 0;
  }
  CORBA::Long a_ = 0, c_ = 0, result_ = 0;
  CORBA::WString_var b_;
};

// The client side of the same call, as a generated stub writes it.
class StaticSmallCall final : public omniCallDescriptor {
 public:
  StaticSmallCall(CORBA::Long a, const CORBA::WChar* b)
      : omniCallDescriptor(&NoLocalCall, "Small", sizeof("Small"), false, nullptr, 0, false),
        a_(a),
        b_(b) {}
  // a, then b: the order BareSmallCall::unmarshalArguments reads them.
  void marshalArguments(cdrStream& out) override {
    a_ >>= out;
    out.marshalWString(b_);
  }
  void unmarshalReturnedValues(cdrStream& in) override {
    result_ <<= in;
    c_ <<= in;
  }
  CORBA::Long c() const { return c_; }
  CORBA::Long result() const { return result_; }

 private:
  // The server is another process: a colocated call never happens.
  static void NoLocalCall(omniCallDescriptor*, omniServant*) { std::abort(); }
  // result_ starts at -1, so a call that never fills it fails BareSmall's check.
  CORBA::Long a_, c_ = 0, result_ = -1;
  // Borrowed, not copied: the string must outlive the call, which BareSmall's literal does.
  const CORBA::WChar* b_;
};

class BareServant final : public PortableServer::ServantBase {
 public:
  // A fresh BareSmallCall per request holds only that request's values.
  CORBA::Boolean _dispatch(omniCallHandle& handle) override {
    if (std::strcmp(handle.operation_name(), "Small") != 0) return false;
    BareSmallCall call;
    handle.upcall(this, call);
    return true;
  }
  // Its own repository id answers with this servant; any other id is left to omniServant.
  void* _ptrToInterface(const char* id) override {
    return std::strcmp(id, kBareRepositoryId) == 0 ? this : omniServant::_ptrToInterface(id);
  }
  const char* _mostDerivedRepoId() override { return kBareRepositoryId; }
};

// Activates the servant under the fixed id "BareSmall" and publishes its reference under that
// name, which Setup reads with server.Ior("BareSmall").
void ServeBare(Broker& broker) {
  CORBA::Object_var ins = broker.orb()->resolve_initial_references("omniINSPOA");
  PortableServer::POA_var poa = PortableServer::POA::_narrow(ins);
  PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("BareSmall");
  auto* servant = new BareServant;
  poa->activate_object_with_id(id, servant);
  // The POA holds its own reference after activation, so the one from new is dropped here.
  servant->_remove_ref();
  // The full reference: a corbaloc one carries no code sets, so no wide strings could be sent.
  CORBA::Object_var reference = poa->id_to_reference(id);
  CORBA::String_var ior = broker.orb()->object_to_string(reference);
  testing::PublishReference("BareSmall", ior.in());
}

// Members are built in declaration order: server forks its child before client starts this
// process's broker, which must not precede the fork.
struct Setup {
  testing::ServerProcess server{[](Broker& broker) {
    RegisterSkeleton(kBenchIid, SkeletonOf<IBench>(BenchInterface()));
    RegisterInterfaceId(kBenchIid, BenchInterface().repository_id);
    RegisterFactory({"BenchFactory", "Bench", "IDL:TalvexBench/BenchFactory:1.0", kBenchIid,
                     [] { return std::make_unique<Bench>(); }});
    ServeBare(broker);
  }};
  testing::LoopbackArgs args;
  Broker client{args.argc, args.argv};
  std::unique_ptr<BenchStub> ours;
  CORBA::Object_var bare;

  Setup() {
    CORBA::Object_var factory = client.orb()->string_to_object(server.Ior("BenchFactory").c_str());
    CORBA::Object_var object = CreateInstance(factory, "Bench");
    ours = std::make_unique<BenchStub>(object, BenchInterface());
    bare = client.orb()->string_to_object(server.Ior("BareSmall").c_str());
  }
};
// Benchmark functions receive only their State, so they reach the stubs through this pointer, set
// in main before any run.
Setup* g_setup = nullptr;

void OursSmall() {
  int32_t c = 0, result = 0;
  // Any nonzero answer or a wrong c aborts the run, so a broken round trip cannot pass as a
  // timing.
  if (g_setup->ours->Call<&IBench::Small>(5, std::string("hello"), c, result) != 0 || c != 10) {
    std::abort();
  }
}

void BareSmall() {
  StaticSmallCall call(5, L"hello");
  // Sends the descriptor straight through the reference's object, as a generated stub does.
  g_setup->bare->_PR_getobj()->_invoke(call);
  if (call.result() != 0 || call.c() != 10) std::abort();
}

void BM_SmallCallOurSkeletonAndStub(benchmark::State& state) {
  // Real time, not CPU time: most of each call is spent waiting on the other process.
  for (auto _ : state) OursSmall();
}
BENCHMARK(BM_SmallCallOurSkeletonAndStub)->UseRealTime();

void BM_SmallCallBareServantAndStaticStub(benchmark::State& state) {
  for (auto _ : state) BareSmall();
}
BENCHMARK(BM_SmallCallBareServantAndStaticStub)->UseRealTime();

void BM_OneMiBByteArrayBothWays(benchmark::State& state) {
  // 1 << 20 is 1,048,576 bytes, made once outside the loop so only the calls are timed.
  Variant data = Variant::ByteArray(std::vector<uint8_t>(1 << 20, 0x5A));
  for (auto _ : state) {
    Variant back;
    int32_t result = 0;
    if (g_setup->ours->Call<&IBench::Bytes>(data, back, result) != 0 ||
        back.Bytes().size() != (1u << 20)) {
      std::abort();
    }
  }
  // Two MiB per iteration: one MiB each way.
  state.SetBytesProcessed(state.iterations() * 2 * (int64_t{1} << 20));
}
BENCHMARK(BM_OneMiBByteArrayBothWays)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reorders the samples in part; for an even count such as 5000 it returns element 2500, the upper
// of the two middle values, not their mean.
double MedianMicroseconds(std::vector<double>& samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// Interleaved, so that both see the same machine load.
void PrintRatio() {
  constexpr int kCalls = 5000;
  std::vector<double> ours, bare;
  ours.reserve(kCalls);
  bare.reserve(kCalls);
  auto time = [](void (*call)()) {
    auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
  };
  // Each iteration times one call of each kind back to back, so a load spike tends to touch both
  // series.
  for (int i = 0; i < kCalls; ++i) {
    ours.push_back(time(&OursSmall));
    bare.push_back(time(&BareSmall));
  }
  double ours_median = MedianMicroseconds(ours), bare_median = MedianMicroseconds(bare);
  std::printf(
      "median round trip of a small call: ours %.1f us, bare omniORB servant + static call "
      "descriptor %.1f us, "
      "ratio %.2f (goal <= 1.10)\n",
      ours_median, bare_median, ours_median / bare_median);
}

}  // namespace
}  // namespace talvex::orb

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Constructed after Initialize has taken the benchmark flags, and before any benchmark or
  // PrintRatio uses g_setup.
  talvex::orb::Setup setup;  // forks the server before this process starts its broker
  talvex::orb::g_setup = &setup;
  benchmark::RunSpecifiedBenchmarks();
  talvex::orb::PrintRatio();
  benchmark::Shutdown();
  return 0;
}
