/*
 * Reads one look's lock waits as a graph from each waiter to the pids it waits on, and names the
 * client backends that hold others up. ClientsHoldingUpOwn walks from each long-waiting own
 * backend through non-client backends to the first client on each chain. ClientsBlockingClients
 * takes only direct client-to-client edges. Both fold what they find through Note into a map by
 * blocker pid.
 */
#include "server/core/sessions/lock_waits.h"

#include <set>
#include <unordered_map>

namespace talvex::core {
namespace {

void Note(std::map<int, HeldUp>& held_up, int blocker, const LockWait& wait) {
  HeldUp& longest = held_up[blocker];
  // A fresh entry has waiter 0, so the first wait fills it; a later wait replaces it only when
  // strictly longer, so a tie keeps the waiter seen first.
  if (longest.waiter == 0 || wait.seconds > longest.seconds) longest = {wait.pid, wait.seconds};
}

}  // namespace

std::map<int, HeldUp> ClientsHoldingUpOwn(const std::vector<LockWait>& waits, const BackendTest& is_client,
                                          const BackendTest& is_own, double at_least) {
  std::unordered_map<int, const LockWait*> waiting;
  for (const LockWait& w : waits) waiting[w.pid] = &w;
  std::map<int, HeldUp> held_up;
  for (const LockWait& own : waits) {
    if (own.seconds < at_least || is_client(own.pid) || !is_own(own.pid)) continue;
    std::set<int> seen{own.pid};
    std::vector<int> next = own.blockers;
    while (!next.empty()) {
      const int pid = next.back();
      next.pop_back();
      // The seen set starts with the waiter itself. A cycle in the wait graph therefore ends, and
      // a backend reached by two chains is followed once.
      if (!seen.insert(pid).second) continue;
      if (is_client(pid)) {
        Note(held_up, pid, own);
        continue;
      }
      if (const auto w = waiting.find(pid); w != waiting.end()) {
        next.insert(next.end(), w->second->blockers.begin(), w->second->blockers.end());
      }
    }
  }
  return held_up;
}

std::map<int, HeldUp> ClientsBlockingClients(const std::vector<LockWait>& waits, const BackendTest& is_client) {
  std::map<int, HeldUp> held_up;
  for (const LockWait& w : waits) {
    if (!is_client(w.pid)) continue;
    for (const int blocker : w.blockers) {
      if (blocker != w.pid && is_client(blocker)) Note(held_up, blocker, w);
    }
  }
  return held_up;
}

}  // namespace talvex::core
