#include "server/core/sessions/lock_look.h"

#include <charconv>
#include <string_view>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::core {
namespace {

// One pass over pg_locks (its rows cost the look more than all the rest: no second pass, and no
// aggregate that gathers a list, whose estimated size made the database spill the grouping to
// disk). A row for each backend, and one apart for each relation a backend holds in
// AccessExclusiveLock, with that lock's virtual transaction (its first part is the holder's
// backend id, which names its temporary schemas): the row's entries (not fast-path locks, nor
// dbms_lock's user locks, the only ones of that class id: an object lock's is a catalog's oid);
// how long the backend has waited on a lock (null when it does not), and then alone whom it
// waits on; the relation's name unless it is one of the holder's temporary ones.
const db::StatementSet kLockLook("lock look", {
    {"Look",
     "select g.pid, g.entries, g.wait_ms,"
     "       case when g.wait_ms is not null then array_to_string(pg_catalog.pg_blocking_pids(g.pid), ',') end"
     "         as blockers,"
     "       case when g.exclusive is not null then"
     "         (select c.oid::regclass::text from pg_catalog.pg_class c"
     "           where c.oid = g.exclusive and c.relnamespace not in"
     "                 (select n.oid from pg_catalog.pg_namespace n where n.nspname in"
     "                    ('pg_temp_' || split_part(g.holder, '/', 1), 'pg_toast_temp_' || split_part(g.holder, '/', 1))))"
     "       end as exclusive"
     "  from (select l.pid,"
     "               case when l.mode = 'AccessExclusiveLock' and l.locktype = 'relation' and l.granted"
     "                     and l.database = (select d.oid from pg_catalog.pg_database d"
     "                                        where d.datname = pg_catalog.current_database())"
     "                    then l.relation end as exclusive,"
     "               case when l.mode = 'AccessExclusiveLock' then l.virtualtransaction end as holder,"
     "               count(*) filter (where not l.fastpath and l.classid is distinct from 1413762123::oid)"
     "                 as entries,"
     "               (extract(epoch from statement_timestamp() - min(l.waitstart)) * 1000)::bigint as wait_ms"
     "          from pg_catalog.pg_locks l group by 1, 2, 3) g"
     " where g.pid is not null"},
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
    const int pid = static_cast<int>(q.Field("PID").AsInteger());
    look.entries[pid] += q.Field("ENTRIES").AsInteger();
    if (!q.FieldIsNull("WAIT_MS")) {
      look.waits.push_back(
          {pid, static_cast<double>(q.Field("WAIT_MS").AsInteger()) / 1000, Pids(q.Field("BLOCKERS").AsString())});
    }
    if (!q.FieldIsNull("EXCLUSIVE")) look.exclusive.emplace_back(pid, q.Field("EXCLUSIVE").AsString());
  }
  return look;
}

}  // namespace talvex::core
