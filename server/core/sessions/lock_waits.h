#pragma once
// Who holds up whom in the database, as one look of the lock watch (lock_watch.h) read it: the
// backends waiting on a lock, each with how long it has waited and the backends it waits on
// (pg_blocking_pids: those holding what it asks for, and those queued before it for it). The
// watch decides from these which client transactions to end.
#include <functional>
#include <map>
#include <vector>

namespace talvex::core {

struct LockWait {
  int pid = 0;
  double seconds = 0;        // since its wait began
  std::vector<int> blockers;
};

// A backend that holds up another: the one it holds up longest, and for how long.
struct HeldUp {
  int waiter = 0;
  double seconds = 0;
};

using BackendTest = std::function<bool(int pid)>;

// The client backends that a backend of the server's own, waiting `at_least` seconds or more,
// waits on: directly, or through backends that are no client's (another of the server's, or
// another program's, waiting in turn). A chain stops at its first client: ending that one's
// transaction lets the waiter on. By client pid.
std::map<int, HeldUp> ClientsHoldingUpOwn(const std::vector<LockWait>& waits, const BackendTest& is_client,
                                          const BackendTest& is_own, double at_least);

// The client backends that a waiting client backend waits on directly. By client pid.
std::map<int, HeldUp> ClientsBlockingClients(const std::vector<LockWait>& waits, const BackendTest& is_client);

}  // namespace talvex::core
