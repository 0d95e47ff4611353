/*
 * Runs the lock watch's periodic round: for each service with client backends it keeps a monitor
 * connection, takes one lock look, and ends client transactions that are past an entry bound, hold
 * an exclusive lock, hold up one of the server's own sessions, or sit idle while blocking another
 * client. Watch builds one Counted per client backend, indexed by pid, and the End* passes share
 * it. End marks each backend it handles as ended, so later passes in the same look skip it, and
 * records sent cancels in cancels_. idle_blockers_ outlives rounds, keyed by service and pid, and
 * is pruned every round.
 */
#include "server/core/sessions/lock_watch.h"

#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/db/own_backends.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/backends_past_bounds.h"
#include "server/core/sessions/lock_look.h"
#include "server/core/settings/settings.h"

namespace talvex::core {
namespace {

// Read once per monitor log-on. For example, 64 locks per transaction with 100 connections and 0
// prepared transactions gives 6,400 entries.
const db::StatementSet kLockWatch("lock watch", {
    // The shared lock table's entries.
    {"TableEntries",
     "select current_setting('max_locks_per_transaction')::integer"
     " * (current_setting('max_connections')::integer"
     " + current_setting('max_prepared_transactions')::integer) as entries from dual"},
});

}  // namespace

// One client backend as a look counts it (its session's transaction mark read before).
struct LockWatch::Counted {
  const ClientBackend* backend;
  // Set from the look; a client backend the look listed no entries for keeps 0.
  long long entries = 0;
  bool ended = false;  // its transaction ended by this look: its entries go
};

// Marks c ended before anything can return, so every later pass skips it even when nothing was
// abandoned.
void LockWatch::End(int conn_id, Counted& c, const Ending& why) {
  c.ended = true;
  const std::shared_ptr<db::Session> session = c.backend->session.lock();
  if (session == nullptr) return;  // gone with its transaction
  const std::string text = "ORA-01013: user requested cancel of current operation: " + why.reason;
  const std::string held = UserOf(*c.backend) + "Блокировки : сессия " + session->Name() + " " + why.what + ": ";
  const int sid = c.backend->sid;
  // A cancel already sent for this backend: an idle ending, or a statement not yet seen going on,
  // gets nothing more this round.
  if (cancels_.Pending(conn_id, sid)) {
    if (why.idle_since || !cancels_.WentOn(conn_id, sid)) return;  // the cancel is on its way
    // Its statement caught the cancel and went on: only its backend's end lets the locks go.
    session->AbandonTransaction(db::OracleError(1013, text + kWentOnAfterCancel), c.backend->transaction);
    LogMessage(held + "оператор продолжался после отмены", '!');
    // The transaction is abandoned before its backend ends, and the cancel record is then dropped
    // so that it no longer counts as pending.
    oscm_.EndStuckBackend(conn_id, sid);
    cancels_.Forget(conn_id, sid);
    return;
  }
  const db::Session::Abandoned done = session->AbandonTransaction(
      db::OracleError(1013, text + "; its transaction was rolled back"), c.backend->transaction, why.idle_since);
  // Nothing abandoned: no cancel is recorded and no log line is written.
  if (done == db::Session::Abandoned::kNothing) return;
  // Only a cancelled running statement is recorded, so a later look can tell whether it went on
  // after the cancel.
  if (done == db::Session::Abandoned::kCancelled) cancels_.Sent(conn_id, sid, c.backend->transaction);
  LogMessage(held + (done == db::Session::Abandoned::kCancelled ? "оператор прерван, " : "") + "транзакция отменена",
             '!');
}

LockBounds ReadLockBounds() {
  return {ReadMaxSessionLocks(), ReadMaxContactLocks(), ReadClientLockTablePercent(), ReadMaxIdleBlockerSeconds()};
}

LockWatch::LockWatch(TOSCM& oscm, const UserBackends& others, LockBounds bounds, std::chrono::milliseconds period)
    : oscm_(oscm), others_(others), bounds_(bounds), thread_(period, [this] { Round(); }) {}

LockWatch::~LockWatch() { Stop(); }

void LockWatch::Stop() {
  // The thread stops before the monitors go, so no round runs on a connection being destroyed.
  thread_.Stop();
  monitors_.clear();  // each logs off
}

void LockWatch::Round() {
  const auto now = std::chrono::steady_clock::now();
  std::map<int, std::vector<ClientBackend>> by_service = ClientBackendsByService(oscm_, others_);
  for (auto& [conn_id, backends] : by_service) Watch(conn_id, backends, now);
  // What the services without clients had tracked is gone with their clients.
  std::erase_if(idle_blockers_, [&](const auto& entry) { return !by_service.contains(entry.first.first); });
}

void LockWatch::Watch(int conn_id, std::vector<ClientBackend>& backends, std::chrono::steady_clock::time_point now) {
  // operator[] makes a Monitor the first time a service appears; the callback reads the table size
  // only when Ready logs the connection on.
  Monitor& monitor = monitors_[conn_id];
  db::Session* session =
      monitor.connection.Ready(oscm_.FindService(conn_id), [&](db::Session& logged_on, const TSConnect&) {
        db::Query table(&logged_on);
        kLockWatch.Define(table, "TableEntries");
        table.Execute();
        monitor.table = table.Field("ENTRIES").AsInteger();
      });
  // No usable session: this service is skipped this round, and its cancels and idle blockers stay
  // as they were.
  if (session == nullptr) return;
  // The transaction marks came before the look: a transaction whose mark moves after it may
  // have ended, and what the look saw with it.
  std::vector<Counted> counted;
  std::unordered_map<int, Counted*> by_pid;
  counted.reserve(backends.size());
  for (const ClientBackend& backend : backends) counted.push_back({&backend});
  // by_pid is filled only after counted is complete, so no reallocation can move what its pointers
  // reach. A client is keyed by its sid, its backend pid.
  for (Counted& c : counted) by_pid[c.backend->sid] = &c;
  // The server's own backends as the access layer opened them, never a client's.
  std::unordered_set<int> own;
  for (const int pid : db::OwnBackendsBeside(*session)) {
    // A pid listed as a client is never put in own, so is_client and is_own never both hold for
    // one pid.
    if (!by_pid.contains(pid)) own.insert(pid);
  }
  // A cancel counts while its transaction lasts.
  cancels_.KeepOnly(conn_id, [&](int pid, std::uint64_t transaction) {
    const auto c = by_pid.find(pid);
    // A cancel is kept only while the same backend still runs the transaction it was sent for; a
    // new transaction mark drops it.
    return c != by_pid.end() && c->second->backend->transaction == transaction;
  });
  cancels_.Look(conn_id);
  LockLook look;
  try {
    look = ReadLockLook(*session);
    monitor.connection.Succeeded();
  } catch (const std::exception& e) {
    // A failed read goes to the connection, and this service's round ends without ending any
    // transaction.
    monitor.connection.Fail(e);
    return;
  }
  for (const auto& [pid, entries] : look.entries) {
    // Pids in the look that are not clients are ignored here.
    if (const auto c = by_pid.find(pid); c != by_pid.end()) c->second->entries = entries;
  }
  // Order matters: the passes after the entry bounds skip backends already ended.
  EndPastEntryBounds(conn_id, monitor.table, counted);
  EndExclusiveLocks(conn_id, look.exclusive, by_pid);
  const BackendTest is_client = [&](int pid) { return by_pid.contains(pid); };
  const BackendTest is_own = [&](int pid) { return own.contains(pid); };
  for (const auto& [pid, held_up] : ClientsHoldingUpOwn(look.waits, is_client, is_own, kOwnWaitSeconds)) {
    // at cannot miss: ClientsHoldingUpOwn notes only pids that is_client accepts, and those are
    // exactly by_pid's keys.
    Counted& c = *by_pid.at(pid);
    if (c.ended) continue;
    // Truncated toward zero: a wait of 3.7 s reads 3.
    const std::string seconds = std::to_string(static_cast<long long>(held_up.seconds));
    End(conn_id, c,
        {"its transaction held a lock that one of the server's own sessions (logins, keep-alives, the server's "
         "bookkeeping) waited on for " + seconds + " s",
         "задерживала сессию сервера " + std::to_string(held_up.waiter) + " на " + seconds + " с"});
  }
  EndIdleBlockers(conn_id, ClientsBlockingClients(look.waits, is_client), by_pid, now);
}

std::string LockWatch::Holding(long long entries, const std::string& setting) {
  return "держала " + std::to_string(entries) + " блокировок (" + setting + ")";
}

void LockWatch::EndPastEntryBounds(int conn_id, long long table, std::vector<Counted>& counted) {
  const long long per_session = bounds_.per_session, per_contact = bounds_.per_contact;
  // A whole-number share, multiplied before dividing: 6,400 entries at 50 percent gives 3,200.
  const long long all = table * bounds_.table_percent / 100;
  std::vector<HeldAmount> held;
  held.reserve(counted.size());
  // held is built in counted's order, so verdict.index points back into counted.
  for (const Counted& c : counted) held.push_back({c.entries, ContactKey(*c.backend)});
  for (const PastBound& verdict : BackendsPastBounds(held, {per_session, per_contact, all})) {
    Counted& c = counted[verdict.index];
    const std::string entries = std::to_string(c.entries), group = std::to_string(verdict.group_held);
    switch (verdict.bound) {
      case BoundPassed::kSession:
        End(conn_id, c,
            {"the session held " + entries + " locks in the database, more than the " + std::to_string(per_session) +
                 " one session may hold",
             Holding(c.entries, "MaxSessionLocks = " + std::to_string(per_session))});
        break;
      case BoundPassed::kContact:
        End(conn_id, c,
            {"the sessions of its user held " + group + " locks in the database, more than the " +
                 std::to_string(per_contact) + " one user's sessions may hold together, this one " + entries,
             Holding(c.entries, "MaxContactLocks = " + std::to_string(per_contact))});
        break;
      case BoundPassed::kAll:
        End(conn_id, c,
            {"the clients' sessions held " + group + " locks in the database, more than the " + std::to_string(all) +
                 " all clients may hold together, this one " + entries,
             Holding(c.entries, "ClientLockTablePercent = " + std::to_string(bounds_.table_percent) + ", " +
                                    std::to_string(all))});
        break;
    }
  }
}

void LockWatch::EndExclusiveLocks(int conn_id, const std::vector<std::pair<int, std::string>>& exclusive,
                                  const std::unordered_map<int, Counted*>& by_pid) {
  for (const auto& [pid, relation] : exclusive) {
    const auto c = by_pid.find(pid);
    if (c == by_pid.end() || c->second->ended) continue;
    End(conn_id, *c->second,
        {"the session held an exclusive lock on " + relation + ", which stops every other session's reads of it",
         "держала исключительную блокировку " + relation});
  }
}

void LockWatch::EndIdleBlockers(int conn_id, const std::map<int, HeldUp>& blockers,
                                const std::unordered_map<int, Counted*>& by_pid,
                                std::chrono::steady_clock::time_point now) {
  const auto bound = std::chrono::seconds(bounds_.idle_blocker_seconds);
  // Tracked from the first look that found the blocker idle and blocking, for as long as it
  // stays so: the same transaction, and no call on its session since.
  std::erase_if(idle_blockers_, [&](const auto& entry) {
    // A blocker of this service that no longer blocks a client loses its tracking, so a later
    // blocking period starts its clock afresh.
    return entry.first.first == conn_id && !blockers.contains(entry.first.second);
  });
  for (const auto& [pid, held_up] : blockers) {
    // at cannot miss: ClientsBlockingClients notes only pids that is_client accepts.
    Counted& c = *by_pid.at(pid);
    const std::shared_ptr<db::Session> session = c.backend->session.lock();
    // use is 0 when the session is gone; that case is dropped on the next line either way.
    const std::uint64_t use = session != nullptr ? session->LastUse() : 0;
    // Ended this round, gone, or not idle since its last use: not an idle blocker now, and any
    // tracking is dropped.
    if (c.ended || session == nullptr || !session->IdleSince(use)) {
      idle_blockers_.erase({conn_id, pid});
      continue;
    }
    // The first sighting starts the clock at now.
    const auto [tracked, first] = idle_blockers_.try_emplace({conn_id, pid}, IdleBlocker{c.backend->transaction, use, now});
    // Another transaction, or a call on the session since the first sighting, restarts the clock
    // instead of ending anything.
    if (!first && (tracked->second.transaction != c.backend->transaction || tracked->second.use != use)) {
      tracked->second = {c.backend->transaction, use, now};
      continue;
    }
    // With the default 30 s and 250 ms rounds, the end comes in the first round at least 30 s
    // after the first sighting.
    if (now - tracked->second.since < bound) continue;
    const std::string seconds = std::to_string(bounds_.idle_blocker_seconds);
    // use goes in as idle_since, so a session called on after this look is not taken for idle.
    End(conn_id, c,
        {"the session stayed idle in a transaction holding a lock that another user's statement waited on, for more "
         "than the " + seconds + " s a session may (MaxIdleBlockerSeconds)",
         "простаивала, задерживая оператор сессии " + std::to_string(held_up.waiter) +
             " (MaxIdleBlockerSeconds = " + seconds + ")",
         use});
    // Erased whatever End did, so a backend still blocking at the next look is timed again from
    // that look.
    idle_blockers_.erase(tracked);
  }
}

}  // namespace talvex::core
