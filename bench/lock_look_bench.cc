// The lock watch's look (server/core/sessions/lock_look.h: one read of pg_locks, and
// pg_blocking_pids of the backends waiting on a lock) against the count it replaced (pg_locks
// filtered by the client backends' ids, which the database matched one by one against every
// entry), on the run cluster with many backends: each holds a share of the lock table's entries
// (transaction-level advisory locks, an entry each, as a relation lock takes one) in an open
// transaction, and some wait on one of them; beside them the floor, pg_locks read and counted.
// Goal: a look within a quarter of the watch's period (62.5 ms of 250 ms), the period
// stretched beyond.
// Plain program: scripts/db up run; eval "$(scripts/db env)";
//   build/bench/lock_look_bench [backends] [entries] [waiting] [looks]
// (defaults 500, 100000, 20, 40). Every connection is the superuser's, to database postgres:
// what a look costs does not depend on who reads.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/sessions/lock_look.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ConnDeleter {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

std::string Conninfo() {
  const char* cluster = std::getenv("TALVEX_RUN_PG");
  if (cluster == nullptr || *cluster == '\0') {
    throw std::runtime_error("TALVEX_RUN_PG is not set: scripts/db up run; eval \"$(scripts/db env)\"");
  }
  return std::string(cluster) + " dbname=postgres user=postgres";
}

Conn Connect(const std::string& conninfo) {
  Conn conn(PQconnectdb(conninfo.c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn.get()));
  return conn;
}

void Exec(PGconn* conn, const std::string& sql) {
  PGresult* result = PQexec(conn, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
  const std::string error = ok ? "" : PQresultErrorMessage(result);
  PQclear(result);
  if (!ok) throw std::runtime_error(sql + ": " + error);
}

// Median and largest of `looks` runs of `look`, in milliseconds.
template <typename Look>
std::pair<double, double> Time(int looks, const Look& look) {
  std::vector<double> ms;
  for (int i = 0; i < looks; ++i) {
    const auto start = Clock::now();
    look();
    ms.push_back(talvex::bench::Since(start));
  }
  return {talvex::bench::Median(ms), *std::max_element(ms.begin(), ms.end())};
}

}  // namespace

int main(int argc, char** argv) {
  const int backends = argc > 1 ? std::atoi(argv[1]) : 500;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int waiting = argc > 3 ? std::atoi(argv[3]) : 20;
  const int looks = argc > 4 ? std::atoi(argv[4]) : 40;
  try {
    const std::string conninfo = Conninfo();
    std::vector<Conn> holders;
    std::string pids;
    const int each = entries / std::max(1, backends - waiting);
    for (int i = 0; i < backends; ++i) {
      holders.push_back(Connect(conninfo));
      PGconn* c = holders.back().get();
      pids += (pids.empty() ? "" : ",") + std::to_string(PQbackendPID(c));
      Exec(c, "begin");
      if (i >= waiting) {
        Exec(c, "select count(pg_advisory_xact_lock(4747, " + std::to_string(i) + " * 100000 + j))"
                " from generate_series(1, " + std::to_string(each) + ") j");
      }
    }
    // The last holder holds the lock the waiting ones ask for (sent, never read).
    Exec(holders.back().get(), "select pg_advisory_xact_lock(4747, 0)");
    for (int i = 0; i < waiting; ++i) {
      PGconn* c = holders[i].get();
      if (!PQsendQuery(c, "select pg_advisory_xact_lock(4747, 0)")) throw std::runtime_error(PQerrorMessage(c));
    }

    talvex::db::Session monitor;
    monitor.LogOn("postgres", "", Conninfo());
    const std::pair<double, double> look = Time(looks, [&] { talvex::core::ReadLockLook(monitor); });
    talvex::core::LockLook last = talvex::core::ReadLockLook(monitor);
    long long held = 0;
    for (const auto& [pid, n] : last.entries) held += n;
    // What the watch ran before: the entries of the listed backends, each entry's id matched
    // against the list.
    talvex::db::Query count(&monitor);
    count.SetSQL(
        "select l.pid, count(*) as entries from pg_catalog.pg_locks l"
        " where not l.fastpath and l.pid = any (string_to_array(:PIDS, ',')::integer[])"
        "   and not (l.locktype = 'advisory' and l.classid = 1413762123::oid)"
        " group by l.pid");
    count.DeclareVariable("PIDS", talvex::db::otString);
    count.SetVariable("PIDS", pids);
    const std::pair<double, double> before = Time(looks, [&] { count.Execute(); });
    // The floor: the lock table read and counted, nothing else.
    talvex::db::Query floor(&monitor);
    floor.SetSQL("select count(*) from pg_catalog.pg_locks");
    const std::pair<double, double> bare = Time(looks, [&] { floor.Execute(); });

    std::printf("backends %d, entries %lld, waiting %zu\n", backends, held, last.waits.size());
    std::printf("look (pg_locks once, pg_blocking_pids of the waiting): median %.1f ms, largest %.1f ms\n",
                look.first, look.second);
    std::printf("count before (the backends' ids matched per entry):   median %.1f ms, largest %.1f ms\n",
                before.first, before.second);
    std::printf("floor (pg_locks read and counted):                    median %.1f ms, largest %.1f ms\n",
                bare.first, bare.second);
    std::printf("goal: a look within 62.5 ms (a quarter of the 250 ms period): %s\n",
                look.second <= 62.5 ? "met" : "not met (the period stretches to four times the look)");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lock_look_bench: %s\n", e.what());
    return 1;
  }
}
