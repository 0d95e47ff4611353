// Peak memory of a server reading arrays of variants: each request goes over a raw GIOP
// connection, before any login, to a fresh server in a child process, and the server's peak
// RSS growth (VmHWM) is printed beside the request. Side by side in one run:
//  - a million empty values (4 MB on the wire) to a parameter under the largest cap the server
//    declares (10,000 rows of 24 values): refused at the cap;
//  - 10,000 rows of 24 empty values, exactly at that cap: read whole;
//  - the million again to a parameter without a cap: what every request of that shape cost
//    before caps (30 million, 120 MB, took 2.9 GB);
//  - a byte array of 120 MB to an object no client registered through, refused at the budget
//    talvex-server gives such requests (64 KiB), and the same to a server without that budget:
//    what a registered client's request may cost, and what one before login cost before it.
// Run: build/bench/variant_cap_bench (no database needed).
#include <omniORB4/CORBA.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/orb/app_server.h"
#include "platform/orb/binding.h"
#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/stub.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/testing/type_codes.h"
#include "server/remote/variant_caps.h"

namespace talvex::orb {
namespace {

constexpr char kBenchIid[] = "22222222-0000-0000-0000-000000000002";
constexpr uint32_t kLargestCap = remote::caps::Rows(24);
constexpr uint32_t kMillion = 1000000;
constexpr uint32_t kNullKind = 0;
constexpr uint32_t kAnyKind = 11;
constexpr uint32_t kOctetKind = 10;
constexpr uint32_t kBigArray = 120000000;

class ICapsBench : public IAppServer {
 public:
  virtual int32_t Capped(const Variant& rows) = 0;
  virtual int32_t Uncapped(const Variant& rows) = 0;
};

class CapsBench final : public ICapsBench {
 public:
  int32_t Capped(const Variant& rows) override { return Count(rows); }
  int32_t Uncapped(const Variant& rows) override { return Count(rows); }

 private:
  static int32_t Count(const Variant& rows) {
    return rows.IsVariantArray() ? static_cast<int32_t>(rows.Elements().size()) : 0;
  }
};

using namespace decl;
constexpr Operation kOperations[] = {
    Op("Capped", Bind<&ICapsBench::Capped>, {in(var, kLargestCap)}, ret(i32)),
    Op("Uncapped", Bind<&ICapsBench::Uncapped>, {in(var, kNoElementCap)}, ret(i32)),
};
const InterfaceDecl& CapsBenchInterface() {
  static const InterfaceDecl decl{"ICapsBench", "IDL:TalvexBench/ICapsBench:1.0",
                                  kBenchIid,    true,
                                  kOperations,  &AppServerInterface()};
  return decl;
}

// `budget`: requests before registration are bounded as talvex-server bounds them.
std::unique_ptr<testing::ServerProcess> NewServer(bool budget) {
  return std::make_unique<testing::ServerProcess>([budget](Broker& broker) {
    if (budget) broker.SetUnregisteredRequestLimit(remote::caps::kUnregisteredRequestOctets);
    RegisterSkeleton(kBenchIid, SkeletonOf<ICapsBench>(CapsBenchInterface()));
    RegisterInterfaceId(kBenchIid, CapsBenchInterface().repository_id);
    RegisterFactory({"CapsBenchFactory", "CapsBench", "IDL:TalvexBench/CapsBenchFactory:1.0",
                     kBenchIid, [] { return std::make_unique<CapsBench>(); }});
  });
}

long MemoryKib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in /proc/" + std::to_string(pid) + "/status");
}

// An array of `count` empty values, each its type code alone (4 octets).
void Empties(testing::CdrWriter& w, uint32_t count) {
  w.Raw(testing::SequenceType(testing::KindOnly(kAnyKind)));
  w.ULong(count);
  for (uint32_t i = 0; i < count; ++i) w.Raw(testing::KindOnly(kNullKind));
}

struct Request {
  const char* what;
  const char* operation;
  uint32_t elements;
  std::function<void(testing::CdrWriter&)> write;
  bool budget = false;  // the server bounds requests before registration
};

// A byte array of kBigArray octets.
void BigArray(testing::CdrWriter& w) {
  w.Raw(testing::SequenceType(testing::KindOnly(kOctetKind)));
  w.Octets(std::string(kBigArray, 'x'));
}

void Measure(const Request& r, testing::ServerProcess& server, Broker& client) {
  CORBA::Object_var factory =
      client.orb()->string_to_object(server.Ior("CapsBenchFactory").c_str());
  CORBA::Object_var object = CreateInstance(factory, "CapsBench");
  const testing::ObjectAddress address = testing::AddressOf(object);
  testing::GiopRequest request(1, address.key, r.operation);
  request.body().Align(4);
  r.write(request.body());
  const std::string message = request.Message();

  const long peak_before = MemoryKib(server.pid(), "VmHWM");
  testing::RawConnection connection(address.host, address.port);
  const auto start = std::chrono::steady_clock::now();
  connection.Send(message);
  std::optional<testing::GiopReply> reply = connection.Receive(std::chrono::minutes(2));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long growth = MemoryKib(server.pid(), "VmHWM") - peak_before;
  std::string answer = "no reply";
  if (reply && reply->status == 0) {
    answer = "read, " + std::to_string(reply->LongAt(0)) + " rows";
  } else if (reply) {
    answer = reply->exception_id.substr(reply->exception_id.rfind('/') + 1);
    answer = answer.substr(0, answer.find(':'));
  }
  std::printf("%-58s %9u %8.1f MB  %-18s %8.1f MiB %8.0f ms\n", r.what, r.elements,
              message.size() / 1e6, answer.c_str(), growth / 1024.0, seconds * 1e3);
}

void Run() {
  const std::vector<Request> requests = {
      {"1,000,000 empty values, refused at the largest cap", "Capped", kMillion,
       [](testing::CdrWriter& w) { Empties(w, kMillion); }},
      {"10,000 rows of 24 empty values, exactly at that cap", "Capped", kLargestCap,
       [](testing::CdrWriter& w) {
         w.Raw(testing::SequenceType(testing::KindOnly(kAnyKind)));
         w.ULong(remote::caps::kMaxRows);
         for (uint32_t row = 0; row < remote::caps::kMaxRows; ++row) Empties(w, 24);
       }},
      {"1,000,000 empty values without a cap (as before caps)", "Uncapped", kMillion,
       [](testing::CdrWriter& w) { Empties(w, kMillion); }},
      {"120 MB byte array, refused before registration", "Uncapped", 1, BigArray, true},
      {"120 MB byte array, no budget (a registered client's)", "Uncapped", 1, BigArray},
  };
  // Every server forks before this process starts its broker.
  std::vector<std::unique_ptr<testing::ServerProcess>> servers;
  for (const Request& r : requests) servers.push_back(NewServer(r.budget));
  testing::LoopbackArgs args;
  Broker client(args.argc, args.argv);
  std::printf("largest cap the server declares: %u elements (10,000 rows of 24)\n", kLargestCap);
  std::printf("%-58s %9s %11s  %-18s %12s %11s\n", "request (a fresh server each)", "elements",
              "on the wire", "answer", "peak RSS +", "reply in");
  for (std::size_t i = 0; i < requests.size(); ++i) Measure(requests[i], *servers[i], client);
  std::fflush(stdout);
  // A server stops once no process holds its control pipe, which the servers forked after it
  // inherited: the last forked goes first.
  while (!servers.empty()) servers.pop_back();
}

}  // namespace
}  // namespace talvex::orb

int main() {
  talvex::orb::Run();
  return 0;
}
