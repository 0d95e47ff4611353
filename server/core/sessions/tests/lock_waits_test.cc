/*
 * Tests two lock-wait analyses over lists of LockWait entries (waiting pid, seconds waited, pids
 * it waits on). ClientsHoldingUpOwn finds clients that hold up the server's own backends past a
 * threshold. ClientsBlockingClients finds clients that directly block a client's statement. Both
 * return maps keyed by the blocking pid, each entry naming a waiter and its seconds.
 */
#include "server/core/sessions/lock_waits.h"

#include <gtest/gtest.h>

#include <set>

namespace talvex::core {
namespace {

// Backends 1-9 are the server's own, 10-19 clients', others another program's.
bool IsOwn(int pid) { return pid < 10; }
bool IsClient(int pid) { return pid >= 10 && pid < 20; }

// Keeps only the keys, so each case compares which pids were reported and ignores waiter and
// seconds.
std::set<int> Pids(const std::map<int, HeldUp>& held_up) {
  std::set<int> pids;
  for (const auto& [pid, h] : held_up) pids.insert(pid);
  return pids;
}

TEST(LockWaits, OwnSessionsWaitingLongEndTheFirstClientOnEachChain) {
  struct Case {
    const char* name;
    std::vector<LockWait> waits;
    std::set<int> ended;
  };
  const Case cases[] = {
      {"directly, idle or running", {{1, 4, {10}}, {2, 5, {11, 12}}}, {10, 11, 12}},
      {"not yet long enough", {{1, 2.9, {10}}}, {}},
      {"through another program's backend", {{1, 4, {30}}, {30, 1, {13}}}, {13}},
      {"through another own session", {{1, 4, {2}}, {2, 0.1, {14}}}, {14}},
      {"the first client only: ending it lets the own session on", {{1, 4, {15}}, {15, 9, {16}}}, {15}},
      {"a chain that loops", {{1, 4, {30}}, {30, 4, {31}}, {31, 4, {30, 17}}}, {17}},
      {"a client waiting on a client is not the server's", {{18, 60, {19}}}, {}},
      {"another program waiting on a client is not the server's", {{30, 60, {19}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument, 3, is the threshold in seconds: the 2.9-second wait reports nobody, while
    // the 4-second waits do.
    EXPECT_EQ(Pids(ClientsHoldingUpOwn(c.waits, IsClient, IsOwn, 3)), c.ended);
  }
  // Pid 10 holds up two own sessions, so its entry keeps the longer wait: waiter 2 at 7 seconds,
  // not waiter 1 at 4.
  const auto held_up = ClientsHoldingUpOwn({{1, 4, {10}}, {2, 7, {10}}}, IsClient, IsOwn, 3);
  EXPECT_EQ(held_up.at(10).waiter, 2);  // the longest wait it holds up
  EXPECT_EQ(held_up.at(10).seconds, 7);
}

TEST(LockWaits, ClientsBlockingAClientsStatementDirectly) {
  // Only client waiters count, so waiters 1 and 30 are skipped. Pid 11 blocks clients 10 and 12,
  // and keeps 12's 9 seconds. Pid 12 blocks 13. Pid 30 is not a client and is never reported.
  const std::vector<LockWait> waits{{10, 2, {11, 30}}, {12, 9, {11}}, {13, 1, {12}}, {1, 50, {14}}, {30, 50, {15}}};
  const auto blocking = ClientsBlockingClients(waits, IsClient);
  EXPECT_EQ(Pids(blocking), (std::set<int>{11, 12}));
  EXPECT_EQ(blocking.at(11).waiter, 12);
  EXPECT_EQ(blocking.at(11).seconds, 9);
}

}  // namespace
}  // namespace talvex::core
