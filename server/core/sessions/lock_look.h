#pragma once
// One look of the lock watch (lock_watch.h) at the database's lock table: a single read of
// pg_locks (which holds the lock manager's partitions while it copies the table: so one a look,
// and no more), and pg_blocking_pids (which holds them too) only for the backends that read
// shows waiting on a lock. Every backend of the cluster is in it; the watch picks its clients'.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/session.h"
#include "server/core/sessions/lock_waits.h"

namespace talvex::core {

struct LockLook {
  // The entries of the shared lock table each backend holds: not its fast-path locks, which
  // take none, nor dbms_lock's user locks, which the package bounds itself.
  std::unordered_map<int, long long> entries;
  // Backends holding AccessExclusiveLock on a relation that is not one of their own temporary
  // ones (their pg_temp_N and its toast schema), with one such relation's name each. A relation
  // made in a transaction not yet committed is nobody else's to wait on, and not listed.
  std::vector<std::pair<int, std::string>> exclusive;
  // Backends waiting on a lock.
  std::vector<LockWait> waits;
};

// Reads one look on `monitor` (the service's database). OracleError when the read fails.
LockLook ReadLockLook(db::Session& monitor);

}  // namespace talvex::core
