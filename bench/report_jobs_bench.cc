// Report job Starts of many clients at once over IIOP, while the report job worker is held up
// in a long job, against keep-alive calls of the same clients in the same run: each client
// logs in, then alternates a Start (StartRepByFile, queued and committed) with a keep-alive
// (UserNotification), all clients together. Prints each client's first Start apart (it logs
// the client's "Reports" session on, as a login logs a backend on), then the other Starts and
// the keep-alives, with p50, p99 and maximum, and the Starts' ratios to the keep-alives (goal:
// p50 at most 20 times: a Start is a few statements on a session the client keeps, never a
// log-on, and waits for nothing of the worker's). Against the test server on the test cluster
// (300 backends: two a client, so at most about 140 clients); the queued jobs stay queued.
//   scripts/db up test; eval "$(scripts/db env)"; build/bench/report_jobs_bench [clients [starts]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "platform/testing/test_database.h"
#include "server/immediate_reports/tests/report_routines.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace {

using talvex::Variant;
using talvex::remote::IKernel;
namespace kt = talvex::kernel::testing;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One criterion row, as a client sends it, packed.
Variant OneCriterion() { return talvex::immediate_reports::testing::Criteria({{7, "A", "", "", "v", "", ""}}); }

struct Latencies {
  std::vector<double> first_start, start, keep_alive;
};

void Print(const char* name, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-11s n=%zu p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", name, ms.size(),
              ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  const int starts = argc > 2 ? std::atoi(argv[2]) : 20;
  try {
    talvex::host::TuneAllocator();
    kt::KernelServer& server = kt::KernelServer::Get();  // forks the server first

    // The worker's first job waits in its insert into t_report for as long as this holds it.
    talvex::db::Session blocker;
    blocker.LogOn(talvex::testing::ServerRole(), "", server.Conninfo());
    talvex::db::Query lock(&blocker);
    lock.SetSQL("lock table t_report in access exclusive mode");
    lock.Execute();
    {
      auto kernel = server.NewKernel();
      if (kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword).result != 0) {
        throw std::runtime_error("login failed");
      }
      std::string emsg;
      int32_t rc = 1;
      kernel->Call<&IKernel::StartQueryBySqlTable>(1, OneCriterion(), emsg, rc);
      if (rc != 0) throw std::runtime_error("the long job was not queued: " + emsg);
      kernel->Call<&IKernel::DisconnectUser>();
    }

    std::vector<std::unique_ptr<talvex::remote::TKernelStub>> kernels;
    for (int c = 0; c < clients; ++c) {
      kernels.push_back(server.NewKernel());
      if (kt::LogIn(*kernels.back(), kt::kAdminLogin, kt::kAdminPassword).result != 0) {
        throw std::runtime_error("login failed");
      }
    }
    const Variant crit = OneCriterion();
    Latencies all;
    std::mutex mutex;
    int failed = 0;
    std::vector<std::thread> threads;
    const auto begun = Clock::now();
    for (auto& kernel : kernels) {
      threads.emplace_back([&, k = kernel.get()] {
        Latencies own;
        int own_failed = 0;
        for (int i = 0; i < starts; ++i) {
          std::string emsg;
          int32_t rc = 1;
          auto t = Clock::now();
          k->Call<&IKernel::StartRepByFile>(1, crit, emsg, rc);
          (i == 0 ? own.first_start : own.start).push_back(Since(t));
          if (rc != 0) ++own_failed;
          t = Clock::now();
          k->Call<&IKernel::UserNotification>(rc);
          own.keep_alive.push_back(Since(t));
        }
        std::lock_guard guard(mutex);
        all.first_start.insert(all.first_start.end(), own.first_start.begin(), own.first_start.end());
        all.start.insert(all.start.end(), own.start.begin(), own.start.end());
        all.keep_alive.insert(all.keep_alive.end(), own.keep_alive.begin(), own.keep_alive.end());
        failed += own_failed;
      });
    }
    for (std::thread& t : threads) t.join();
    const double seconds = Since(begun) / 1000;
    for (auto& kernel : kernels) kernel->Call<&IKernel::DisconnectUser>();
    blocker.Rollback();

    std::printf("%d clients, %d Starts each, in %.1f s, the worker held up throughout; %d failed\n",
                clients, starts, seconds, failed);
    Print("1st Start", all.first_start);
    Print("Start", all.start);
    Print("keep-alive", all.keep_alive);
    const auto p = [](const std::vector<double>& ms, int percent) {
      return ms[ms.size() * percent / 100];
    };
    std::printf("Start / keep-alive: p50 %.1f (goal: at most 20), p99 %.1f\n",
                p(all.start, 50) / p(all.keep_alive, 50), p(all.start, 99) / p(all.keep_alive, 99));
    return failed == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "report_jobs_bench: %s\n", e.what());
    return 1;
  }
}
