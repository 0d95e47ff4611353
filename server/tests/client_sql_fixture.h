#pragma once
// A talvex-server child (server_clients.h) whose ordinary users send client SQL over IIOP
// (Provider_Generic EXECUTE on their "Kernel" session) and start Access report jobs: what the
// suites on what the clients' backends hold share (the database's locks, the backends' memory
// and temporary disk, what one user's SQL could leave on them for everyone).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "server/tests/server_clients.h"

namespace talvex::testing {

struct SqlAnswer {
  int32_t status = 1;
  std::string message;  // the error record's, or GetSqlTable's
  std::string first;    // GetSqlTable's first cell, when it answered rows
};

// Provider_Generic of `word` ("EXECUTE", "SELECT") with `sql` on the client's "Kernel" session.
SqlAnswer Provide(remote::TKernelStub& kernel, const std::string& word, const std::string& sql);
// Provider_Generic "EXECUTE" of `sql`.
SqlAnswer Execute(remote::TKernelStub& kernel, const std::string& sql);
// GetSqlTable of `sql`: its row count as the status, and the first row's first cell.
SqlAnswer SqlTable(remote::TKernelStub& kernel, const std::string& sql);

bool Has(const std::string& text, const std::string& part);

// Whether `state` comes to hold, asked every `step`: a wait bounded (at a minute) only against a
// hang.
bool Eventually(const std::function<bool()>& state, std::chrono::milliseconds step = std::chrono::milliseconds(50));

// The lock watch's end of a transaction (server/core/sessions/lock_watch.h): the call failed
// with ORA-01013 and a reason that starts with `reason`, the transaction gone.
void ExpectEndedByTheLockWatch(const SqlAnswer& a, const std::string& reason);

class ClientSqlTest : public ServerClientTest {
 protected:
  // A kernel logged in as `login`, its login expected to succeed.
  std::unique_ptr<remote::TKernelStub> Client(const std::string& login, const std::string& password = "secret");
  // While a user holds what it holds: the administrator logs in, and the contact "other" (the
  // suite's) logs in and reads contacts, through its own SQL and through an operation that
  // reads the cards.
  void OthersAreAnswered(const std::string& after);
  // The backend of the client's "Kernel" session.
  static std::string Backend(remote::TKernelStub& kernel);
  // The Access reports' kinds (once per database), and report `report`, whose one query fills
  // its table at once.
  void InstallQuickAccessReport(int32_t report);
  // Starts an Access job of `report` and waits (at most a minute) until it is done or failed:
  // the job and its state.
  std::pair<std::string, std::string> RunAccessJob(remote::TKernelStub& kernel, int32_t report);
};

}  // namespace talvex::testing
