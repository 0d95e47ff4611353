#include "bench/load_client.h"

#include <omniORB4/CORBA.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <exception>
#include <functional>
#include <iostream>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_histogram.h"
#include "platform/host/file_limit.h"
#include "platform/orb/broker.h"
#include "platform/orb/stub.h"
#include "server/kernel/login_handshake.h"
#include "server/remote/registration.h"
#include "server/remote/stubs.h"

namespace talvex::bench {
namespace {

using remote::IKernel;
using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Client {
  std::unique_ptr<orb::Stub> stub;
  remote::TKernelStub& kernel() { return dynamic_cast<remote::TKernelStub&>(*stub); }
};

class LoadClient {
 public:
  LoadClient(const std::string& address, std::string password, orb::Broker& broker)
      : password_(std::move(password)), factory_(broker.orb()->string_to_object(address.c_str())) {}

  std::string Login(int count, int in_flight) {
    std::vector<std::unique_ptr<Client>> made(static_cast<size_t>(count));
    std::atomic<int> next{0};
    Phase phase;
    RunThreads(in_flight, [&](int) {
      for (int i = next++; i < count; i = next++) {
        phase.Count([&](LatencyHistogram& h) {
          const Clock::time_point start = Clock::now();
          made[static_cast<size_t>(i)] = LogIn();
          h.Add(MicrosecondsSince(start));
        });
      }
    });
    for (auto& client : made) {
      if (client != nullptr) clients_.push_back(std::move(client));
    }
    return phase.Answer();
  }

  // Each thread keeps to its own clients (those whose index leaves its number modulo
  // in_flight), so no two threads ever hold one client.
  std::string Relogin(int count, int in_flight) {
    const int n = static_cast<int>(clients_.size());
    const int threads = std::min(in_flight, n);
    Phase phase;
    if (threads == 0) return phase.Answer();
    RunThreads(threads, [&](int t) {
      for (int k = 0, slot = t; k < count / threads + (t < count % threads ? 1 : 0); ++k) {
        std::unique_ptr<Client>& client = clients_[static_cast<size_t>(slot)];
        phase.Count([&](LatencyHistogram& h) {
          if (client != nullptr) {
            std::unique_ptr<Client> leaving = std::move(client);
            leaving->kernel().Call<&IKernel::DisconnectUser>();
          }
          const Clock::time_point start = Clock::now();
          client = LogIn();
          h.Add(MicrosecondsSince(start));
        });
        slot = slot + threads < n ? slot + threads : t;
      }
    });
    std::erase(clients_, nullptr);
    return phase.Answer();
  }

  std::string Cycles(int count, int in_flight) {
    std::atomic<int> next{0};
    Phase phase;
    RunThreads(in_flight, [&](int) {
      while (next++ < count) {
        phase.Count([&](LatencyHistogram& h) {
          const Clock::time_point start = Clock::now();
          std::unique_ptr<Client> client = LogIn();
          h.Add(MicrosecondsSince(start));
          client->kernel().Call<&IKernel::DisconnectUser>();
        });
      }
    });
    return phase.Answer();
  }

  // period zero: back to back. The clock starts at `at` (at once if it has passed), once
  // every client's thread runs and has made one keep-alive that is not counted: desktop
  // clients have their threads and connections already, and neither making a thousand
  // threads nor a new thread's first call (a tenth of a second and more for the first ones
  // with ten processes doing it at once) is any part of the server's answer. One moment for
  // every process, so that none is timed while the others still start.
  std::string KeepAlive(Clock::duration period, Clock::duration length, Clock::time_point at) {
    Phase phase;
    const int n = static_cast<int>(clients_.size());
    Clock::time_point start, end;
    std::barrier ready(n, [&]() noexcept {
      start = std::max(at, Clock::now());
      end = start + length;
    });
    RunThreads(n, [&](int i) {
      remote::TKernelStub& kernel = clients_[static_cast<size_t>(i)]->kernel();
      phase.Count([&](LatencyHistogram&) { KeepAliveOnce(kernel); });
      ready.arrive_and_wait();
      // Paced clients start spread over one period, as independent clients would.
      Clock::time_point due = start + period * i / (n == 0 ? 1 : n);
      std::this_thread::sleep_until(start);
      while (true) {
        if (period != Clock::duration::zero()) {
          if (due >= end) break;
          std::this_thread::sleep_until(due);
        } else if (Clock::now() >= end) {
          break;
        }
        const Clock::time_point from = period != Clock::duration::zero() ? due : Clock::now();
        phase.Count([&](LatencyHistogram& h) {
          KeepAliveOnce(kernel);
          h.Add(MicrosecondsSince(from));
        });
        due += period;
      }
    });
    return phase.Answer();
  }

  std::string Leave() {
    Phase phase;
    RunThreads(static_cast<int>(clients_.size()), [&](int i) {
      phase.Count([&](LatencyHistogram&) { clients_[static_cast<size_t>(i)]->kernel().Call<&IKernel::DisconnectUser>(); });
    });
    clients_.clear();
    std::ostringstream out;
    out << "done " << phase.failures;
    return out.str();
  }

 private:
  // The figures of one command: latencies and failures of every thread.
  struct Phase {
    std::mutex mutex;
    LatencyHistogram histogram;
    int failures = 0;

    void Count(const std::function<void(LatencyHistogram&)>& call) {
      LatencyHistogram mine;
      try {
        call(mine);
      } catch (const std::exception& e) {
        Failed(e.what());
        return;
      } catch (const CORBA::Exception& e) {
        Failed(e._name());
        return;
      }
      std::lock_guard lock(mutex);
      histogram.Merge(mine);
    }
    // The first few failures say why, on the bench's error output.
    void Failed(const char* why) {
      std::lock_guard lock(mutex);
      if (++failures <= 3) std::cerr << "load_bench client: a call failed: " << why << std::endl;
    }
    std::string Answer() {
      std::ostringstream out;
      out << "done " << failures << ' ' << histogram.ToText();
      return out.str();
    }
  };

  static void RunThreads(int n, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) threads.emplace_back(body, i);
    for (std::thread& t : threads) t.join();
  }

  static void KeepAliveOnce(remote::TKernelStub& kernel) {
    int32_t status = -1;
    kernel.Call<&IKernel::UserNotification>(status);
    if (status != 0) throw std::runtime_error("keep-alive answered " + std::to_string(status));
  }

  // A desktop client's login: its own kernel object, the greeting, the registration.
  std::unique_ptr<Client> LogIn() {
    auto client = std::make_unique<Client>();
    client->stub = orb::CreateRemoteObject(factory_.in(), "Kernel", remote::kKernelIid);
    remote::TKernelStub& kernel = client->kernel();
    std::string timestamp;
    int32_t status = -1;
    kernel.Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", kernel::kClientVersion, timestamp, -1, 1, "", status);
    if (status != 0) throw std::runtime_error("greeting answered " + std::to_string(status));
    const std::string digest = kernel::LoginDigest(password_, kernel::HandshakeKey() + timestamp);
    Variant info;
    int32_t schema_id = 0;
    kernel.Call<&IKernel::RegisterUser>("admin", digest, "127.0.0.1", kernel::kClientVersion, 0, info, 1, schema_id,
                                        "", "", status);
    if (status != 0) throw std::runtime_error("registration answered " + std::to_string(status));
    return client;
  }

  std::string password_;
  CORBA::Object_var factory_;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace

int RunLoadClient(const std::string& address, const std::string& password, std::istream& commands,
                  std::ostream& answers) {
  host::RaiseOpenFileLimit();
  // Every client thread gets a connection of its own, as desktop clients each hold theirs; no
  // call waits longer than a minute. A connection idle for 150 s is closed here, as omniORB's
  // clients do by default, before the server's scan closes it at 180 s: a call that starts
  // on a connection the server is closing fails with COMM_FAILURE (5 to 7 of 10,000 cycles).
  char program[] = "load_bench", end_point[] = "-ORBendPoint", loopback[] = "giop:tcp:127.0.0.1:",
       per_server[] = "-ORBmaxGIOPConnectionPerServer", many[] = "2000", scan[] = "-ORBoutConScanPeriod",
       idle[] = "150", timeout[] = "-ORBclientCallTimeOutPeriod", minute[] = "60000";
  char* orb_argv[] = {program, end_point, loopback, per_server, many, scan, idle, timeout, minute, nullptr};
  int orb_argc = 9;
  orb::Broker broker(orb_argc, orb_argv);
  remote::RegisterInterfaces();
  LoadClient client(address, password, broker);
  for (std::string line; std::getline(commands, line);) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    if (verb == "login") {
      int count = 0, in_flight = 1;
      command >> count >> in_flight;
      answers << client.Login(count, in_flight < 1 ? 1 : in_flight) << std::endl;
    } else if (verb == "relogin" || verb == "cycles") {
      int count = 0, in_flight = 1;
      command >> count >> in_flight;
      in_flight = in_flight < 1 ? 1 : in_flight;
      answers << (verb == "relogin" ? client.Relogin(count, in_flight) : client.Cycles(count, in_flight)) << std::endl;
    } else if (verb == "b2b" || verb == "paced") {
      double rate = 0, seconds = 0;
      long long at = 0;
      if (verb == "paced") command >> rate;
      command >> seconds >> at;
      const auto period = rate > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate))
                                   : Clock::duration::zero();
      answers << client.KeepAlive(period,
                                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
                                  Clock::time_point(std::chrono::nanoseconds(at)))
              << std::endl;
    } else if (verb == "leave") {
      answers << client.Leave() << std::endl;
    } else {
      answers << "error unknown command " << verb << std::endl;
    }
  }
  return 0;
}

}  // namespace talvex::bench
