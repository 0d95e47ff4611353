#include "server/core/sessions/lock_look.h"

#include <charconv>
#include <string_view>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::core {
namespace {

// One row a backend and a kind: 'E' its entries, 'X' a relation it holds in AccessExclusiveLock
// (a row each), 'W' its wait (milliseconds) and blockers ("pid,pid"). pg_locks is read once
// (the materialized CTE); a lock's virtual transaction names its holder's backend id, and so
// the holder's temporary schemas.
const db::StatementSet kLockLook("lock look", {
    {"Look",
     "with l as materialized ("
     "  select pid, locktype, mode, granted, fastpath, database, relation, classid, virtualtransaction, waitstart"
     "    from pg_catalog.pg_locks where pid is not null)"
     " select 'E' as kind, pid, count(*) as amount, null::text as what from l"
     "  where not fastpath and not (locktype = 'advisory' and classid = 1413762123::oid)"
     "  group by pid"
     " union all"
     " select 'X', l.pid, 0, c.oid::regclass::text from l join pg_catalog.pg_class c on c.oid = l.relation"
     "  where l.locktype = 'relation' and l.mode = 'AccessExclusiveLock' and l.granted"
     "    and l.database = (select d.oid from pg_catalog.pg_database d where d.datname = current_database())"
     "    and c.relnamespace not in (select n.oid from pg_catalog.pg_namespace n where n.nspname in"
     "          ('pg_temp_' || split_part(l.virtualtransaction, '/', 1),"
     "           'pg_toast_temp_' || split_part(l.virtualtransaction, '/', 1)))"
     " union all"
     " select 'W', pid,"
     "        coalesce((extract(epoch from statement_timestamp() - min(waitstart)) * 1000)::bigint, 0),"
     "        array_to_string(pg_catalog.pg_blocking_pids(pid), ',') from l"
     "  where not granted group by pid"},
});

std::vector<int> Pids(std::string_view list) {
  std::vector<int> pids;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view one = list.substr(0, comma);
    int pid = 0;
    if (std::from_chars(one.data(), one.data() + one.size(), pid).ec == std::errc()) pids.push_back(pid);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return pids;
}

}  // namespace

LockLook ReadLockLook(db::Session& monitor) {
  db::Query q(&monitor);
  kLockLook.Define(q, "Look");
  q.Execute();
  LockLook look;
  for (; !q.Eof(); q.Next()) {
    const std::string kind = q.Field(0).AsString();
    const int pid = static_cast<int>(q.Field(1).AsInteger());
    if (kind == "E") {
      look.entries[pid] = q.Field(2).AsInteger();
    } else if (kind == "X") {
      look.exclusive.emplace_back(pid, q.Field(3).AsString());
    } else {
      look.waits.push_back({pid, static_cast<double>(q.Field(2).AsInteger()) / 1000, Pids(q.Field(3).AsString())});
    }
  }
  return look;
}

}  // namespace talvex::core
